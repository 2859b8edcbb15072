#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "checker/checker.h"
#include "dictionary/dictionary.h"
#include "generator/generator.h"
#include "platform/platform.h"
#include "tests/test_support.h"

namespace {

struct Checked {
    CheckResult result;
    std::string diagnostics;   // the lines before the summary
    std::string summary;
};

Checked check(const std::string& dictionary, const Preview* preview = nullptr)
{
    ScratchDir dir;
    write_file(dir / "d.dic", dictionary);
    ConsoleCapture console;
    CheckResult result = check_dictionary(dir / "d.dic", preview);
    std::string out = console.take();
    // Diagnostics name the file, here D; the summary starts with its title line.
    std::string prefix = dir / "d.dic";
    for (size_t at; (at = out.find(prefix)) != std::string::npos;)
        out.replace(at, prefix.size(), "D");
    size_t summary = out.find(cp932("D: 題名"));
    if (summary == std::string::npos)
        return {result, out, ""};
    return {result, out.substr(0, summary), out.substr(summary + 1)};
}

// Seven classes of one word each and the given templates.
std::string with_templates(const std::string& templates)
{
    return "T\n*\nw\n*\nv\n*\ne\n*\np\n*\nh\n*\nq\n*\nb\n*\n" + templates;
}

struct CheckCase {
    const char* what;
    std::string dictionary;
    CheckResult result;
    std::string diagnostics;   // UTF-8
};

const std::vector<CheckCase> check_cases = {
    {"a clean dictionary", with_templates("mdn\nJ\n"), CHECK_CLEAN, ""},
    {"a class closed without entries", "T\n*noun\nw\n*verb\n*\nx\n", CHECK_ERRORS,
     "D:5: エラー: 2 番目の品詞「verb」に単語がありません (「単語のない品詞があります」で止まります)\n"
     "D:6: エラー: 「*」の区切りが 3 個しかありません。型まで八つ要ります (「単語のない品詞があります」で止まります)\n"},
    // The 200th to the 249th word: one report.
    {"the 200th entry and more", "*\n" + [] {
         std::string s;
         for (int i = 0; i < 249; i++)
             s += "w" + std::to_string(i) + (i == 230 ? "\n#\n" : "\n");
         return s;
     }() + "*\nv\n*\ne\n*\np\n*\nh\n*\na\n*\nb\n*\nn\n",
     CHECK_ERRORS,
     "D:1: 警告: 題名がありません。どの格言も空の題名の行で始まります。最初の「*」より前に題名の行を書いてください\n"
     "D:201: エラー: 1 番目の品詞の 200 語目です。一つの品詞は 199 語まで (「単語の最大数を越えました」で止まります)"
     " (251 行目まで同じものが全部で 50 件)\n"
     "D:265: 警告: 型が一つしかないので、格言の行も出典の行もこの型から作られます (最後の型が出典の型です)。格言の型をこの前に書いてください\n"},
    // A UTF-8 file but for a few bytes is UTF-8, and each byte is named.
    {"almost UTF-8", "今日の格言\n" + with_templates("n\nJ\n").substr(2) + "#caf\xE9\n", CHECK_WARNINGS,
     "D:19: 警告: 0xE9 は UTF-8 の文字になっていないので、「〓」として読みます\n"},
    {"stray bytes in words and comments", "今日の格言と明日の格言\n*\nw\xE9\n" + with_templates("n\nJ\n").substr(6) + "#caf\xE9\n",
     CHECK_WARNINGS,
     "D:3: 警告: 0xE9 は UTF-8 の文字になっていないので、「〓」として読みます\n"
     "D:19: 警告: 0xE9 は UTF-8 の文字になっていないので、「〓」として読みます\n"},
    // More than one stray byte to four characters: code page 932, and the
    // first that kept it from UTF-8 is named first.
    {"UTF-8 with too many stray bytes", "今日の格言\n" + with_templates("n\nJ\n").substr(2) + "#caf\xE9 na\xEFve\n",
     CHECK_WARNINGS,
     "D: 警告: 19 行目の 0xE9 は UTF-8 ではないので、コードページ 932 として読みます\n"
     "D:1: 警告: 15 バイト目の 0x80 はコードページ 932 の文字になっていません\n"},
    {"code page 932 with a Latin-1 byte", cp932("猫") + "\n" + with_templates("n\nJ\n").substr(2) + "#caf\xE9\n",
     CHECK_CLEAN, ""},
    {"an entry after the ninth marker", with_templates("n\n*\n#\nx\n"), CHECK_ERRORS,
     "D:17: 警告: 型が一つしかないので、格言の行も出典の行もこの型から作られます (最後の型が出典の型です)。格言の型をこの前に書いてください\n"
     "D:20: エラー: 九つ目の「*」より後に単語があります (「辞書に不都合があります」で止まります)\n"},
    {"no templates", with_templates(""), CHECK_ERRORS,
     "D:16: エラー: 8 番目の品詞に単語がありません (「単語のない品詞があります」で止まります)\n"},
    {"a hidden placeholder", with_templates("n" + cp932("開く") + "\nn\n"), CHECK_WARNINGS,
     "D:17: 警告: 型の「開」は二バイト目が J なので、そこも単語に置き換わります\n"},
    {"a cut double-byte character", "T\x82\n" + with_templates("n\nJ\n").substr(2), CHECK_WARNINGS,
     "D:1: 警告: 2 バイト目の 0x82 はコードページ 932 の文字になっていません\n"},
    {"a control byte", with_templates("n\nJ\x1b[1A\n"), CHECK_WARNINGS,
     "D:18: 警告: 2 バイト目の 0x1B は制御文字です。端末には ^ と文字一つで見えます\n"},
    {"a NUL byte", with_templates(std::string("n\0x\nJ\n", 6)), CHECK_WARNINGS,
     "D:17: 警告: 2 バイト目の NUL から後は読まれません\n"},
    {"a long line and a long title", std::string(80, 't') + "\n" + with_templates("n\n" + std::string(300, 'x') + "\n").substr(2),
     CHECK_WARNINGS,
     "D:1: 警告: 題名が 80 バイトあります。79 バイトを超えると一行に収まりません\n"
     "D:18: 警告: 行が 300 バイトあります。255 バイトごとに別の行として読まれます\n"
     "D:18: 警告: この型は最も短くても 256 バイトになり、76 バイトに収まりません\n"},
    // A comment's tail is a word of the class it stands in; a piece that
    // starts with * is a marker.
    {"a long comment", with_templates("n\nJ\n").substr(0, 6) + "#" + std::string(254, '-') + "tail\n" +
         with_templates("n\nJ\n").substr(6),
     CHECK_WARNINGS,
     "D:4: 警告: 行が 259 バイトあります。255 バイトごとに別の行として読まれます\n"
     "D:4: 警告: 注釈の行が 259 バイトあり、256 バイト目から後は注釈でなく、1 番目の品詞の単語「tail」になります。"
     "注釈を 255 バイトまでの行に分けてください\n"},
    {"a piece that starts a section", "T\n*\n" + std::string(255, 'w') + "*x\n" + with_templates("m\nJ\n").substr(4),
     CHECK_ERRORS,
     "D:3: 警告: 行が 257 バイトあります。255 バイトごとに別の行として読まれます\n"
     "D:3: 警告: 256 バイト目から後の切れ端は「*」で始まるので、区切りになります。行を 255 バイトまでに分けてください\n"
     // What follows from it, after the warning that explains it.
     "D:16: 警告: 型が一つしかないので、格言の行も出典の行もこの型から作られます (最後の型が出典の型です)。"
     "格言の型をこの前に書いてください\n"
     "D:18: エラー: 九つ目の「*」より後に単語があります (「辞書に不都合があります」で止まります) (19 行目まで同じものが全部で 2 件)\n"},
    {"a duplicate entry", "T\n*\nw\nx\nw\n" + with_templates("m\nJ\n").substr(6), CHECK_WARNINGS,
     "D:5: 警告: 「w」は 3 行目と同じです\n"},
    {"a word in the template's text", "T\n*\ncat\ndog\n" + with_templates("cat m\nm\n").substr(6), CHECK_WARNINGS,
     "D:18: 警告: 1 番目の品詞の「cat」(3 行目) は型の中にあるので、この型では選ばれません\n"},
    {"the text after the placeholder does not count", "T\n*\ncat\ndog\n" + with_templates("m cat\nm\n").substr(6),
     CHECK_CLEAN, ""},
    {"a template that never fits", with_templates(std::string(76, 'x') + "\nn\n"), CHECK_WARNINGS,
     "D:17: 警告: この型は最も短くても 77 バイトになり、76 バイトに収まりません\n"},
    {"an ending with a word of a class in it", "T\n*\ncat\n*\nv\n*\n, says the cat\n*\np\n*\nh\n*\nq\n*\nb\n*\nm v\nJ\n",
     CHECK_WARNINGS,
     "D:7: 警告: 語尾「, says the cat」には1 番目の品詞の「cat」(3 行目) が入っているので、同じ言葉が一行に二度出ることがあります\n"},
    // 夜で before も reads well: でも.
    {"a word ending in a particle before a particle", "T\n*\n" + cp932("雨には") + "\n" + cp932("夜で") + "\n" +
         with_templates(cp932("mも") + "d\n" + cp932("mでも") + "\nJ\n").substr(6),
     CHECK_WARNINGS,
     "D:3: 警告: 「雨には」のあとに 18 行目の型が「も」を続けるので「雨にはも」になります\n"
     "D:3: 警告: 「雨には」のあとに 19 行目の型が「で」を続けるので「雨にはで」になります\n"
     "D:4: 警告: 「夜で」のあとに 19 行目の型が「で」を続けるので「夜でで」になります\n"},
    // n never gets an optional word: its bracket is fine.
    {"a bracketed word after an optional word",
     "T\n*\nw\n*\nv\n*\ne\n*\n" + cp932("「p」") + "\n*\n" + cp932("『本』") + "\n*\nq\n*\nb\n*\nn\nJ\n",
     CHECK_WARNINGS,
     "D:11: 警告: 「『本』」は括弧で始まりますが、その前に6 番目の品詞の単語が入ることがあります (括弧の外に飾りが付きます)\n"},
    {"more placeholders than words", with_templates("nn\nn\n"), CHECK_WARNINGS,
     "D:17: 警告: この型は、4 番目の品詞の単語を 2 個使いますが、違う単語は 1 個しかありません\n"},
    // Slips the program loads without a word, and every maxim shows.
    {"an attribution template that is not the last", with_templates(cp932("――J") + "\nmn\n"), CHECK_WARNINGS,
     "D:18: 警告: 最後の型が出典の行の型になります。17 行目の「――J」は出典らしく見えますが、格言の型なので格言の行に出ます。"
     "出典の型を最後の行に移してください\n"},
    {"an attribution template last", with_templates("mn\n" + cp932("――J") + "\n"), CHECK_CLEAN, ""},
    {"a comment after a word", "T\n*\nw  # note\n" + with_templates("m\nJ\n").substr(6), CHECK_WARNINGS,
     "D:3: 警告: 行の途中の「#」は注釈になりません。「w  # note」が丸ごと一語として格言に出ます。注釈は「#」で始まる行に分けてください\n"},
    {"an indented comment", "T\n*\nw\n\t# note\n" + with_templates("m\nJ\n").substr(6), CHECK_WARNINGS,
     "D:4: 警告: 「#」の前に空白があるので注釈になりません。「\t# note」が一語として格言に出ます。「#」を行の初めに置いてください\n"},
    {"a # inside a word", "T\n*\nC#\n" + with_templates("m\nJ\n").substr(6), CHECK_CLEAN, ""},
    {"words of white space", "T\n*\nw\n  \n\t\n" + cp932("　") + "\n" + with_templates("m\nJ\n").substr(6), CHECK_WARNINGS,
     "D:4: 警告: 空白だけの単語です。格言にはその空白が一語として出ます。空白を消して空行にしてください"
     " (6 行目まで同じものが全部で 3 件)\n"},
    {"white space around a word", "T\n*\nw \nw\n  x\n" + cp932("y　") + "\n" + with_templates("m\nJ\n").substr(6),
     CHECK_WARNINGS,
     "D:3: 警告: 「w 」は空白で終わり、格言にも空白ごと出ます。空白を取ってください\n"
     "D:4: 警告: 「w」は空白を除くと 3 行目の「w 」と同じです\n"
     "D:5: 警告: 「  x」は空白で始まり、格言にも空白ごと出ます。空白を取ってください\n"
     "D:6: 警告: 「y　」は空白で終わり、格言にも空白ごと出ます。空白を取ってください\n"},
    // An English modifier or adverb brings the blank that joins it to its word.
    {"a modifier joined by a blank", "T\n*\ncat\n*\nv\n*\ne\n*\np\n*\nh\n*\nold \n*\nb\n*\nm v\nJ\n", CHECK_CLEAN, ""},
    {"a word that holds another of its class",
     "T\n*\n" + cp932("仕様書\nテスト仕様書\n") + with_templates(cp932("mとmを比べる") + "\nJ\n").substr(6), CHECK_WARNINGS,
     "D:4: 警告: 「テスト仕様書」は同じ品詞の「仕様書」(3 行目) を含むので、一行に両方が入ると「仕様書」が二度見えます。"
     "どちらかを別の言葉にしてください\n"},
    // Once a line, the two never meet.
    {"a word that holds another, drawn once a line",
     "T\n*\n" + cp932("仕様書\nテスト仕様書\n") + with_templates(cp932("mを比べる") + "\nJ\n").substr(6), CHECK_CLEAN, ""},
    {"placeholder letters in English words", with_templates("git xml n\nhtml n\nJ\n"), CHECK_WARNINGS,
     "D:17: 警告: 型の英字「xml」の中の J d m n も記号なので、言葉の途中が単語に置き換わります。英字の言葉は単語の側に書いてください\n"
     "D:18: 警告: 型の英字「html」の中の J d m n も記号なので、言葉の途中が単語に置き換わります。英字の言葉は単語の側に書いてください\n"},
    {"full-width placeholder letters", with_templates(cp932("ｍはｎでＪがｄ") + "n\nJ\n"), CHECK_WARNINGS,
     "D:17: 警告: 型の全角の「ｍ」は記号になりません。単語に置き換わるのは半角の m だけです\n"
     "D:17: 警告: 型の全角の「ｎ」は記号になりません。単語に置き換わるのは半角の n だけです\n"
     "D:17: 警告: 型の全角の「Ｊ」は記号になりません。単語に置き換わるのは半角の J だけです\n"
     "D:17: 警告: 型の全角の「ｄ」は記号になりません。単語に置き換わるのは半角の d だけです\n"},
    {"no title", "# T\n" + with_templates("n\nJ\n").substr(2), CHECK_WARNINGS,
     "D:2: 警告: 題名がありません。どの格言も空の題名の行で始まります。最初の「*」より前に題名の行を書いてください\n"},
    {"only the attribution template", with_templates("J\n"), CHECK_WARNINGS,
     "D:17: 警告: 型が一つしかないので、格言の行も出典の行もこの型から作られます (最後の型が出典の型です)。"
     "格言の型をこの前に書いてください\n"},
};

TEST(Checker, ReportsWhatWillGoWrong)
{
    for (const CheckCase& c : check_cases) {
        Checked got = check(c.dictionary);
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.diagnostics, cp932(c.diagnostics)) << c.what;
    }
}

TEST(Checker, ReadsADictionaryWrittenInUtf8)
{
    // Clean, as the same dictionary in code page 932 is; what a comment
    // holds does not matter.
    Checked got = check("\xEF\xBB\xBF" + with_templates("n\nJ\n") + "#日本語の注釈🐈\n");
    EXPECT_EQ(got.result, CHECK_CLEAN);
    EXPECT_EQ(got.diagnostics, "");
    EXPECT_NE(got.summary.find(cp932("  文字コード: UTF-8 (コードページ 932 に変えて読みました)\n")), std::string::npos);

    // A character code page 932 lacks is named with its line; a UTF-8
    // console shows it.
    std::string dictionary = with_templates("n\nJ\n") + "猫🐈\n";
    got = check(dictionary);
    EXPECT_EQ(got.result, CHECK_WARNINGS);
    EXPECT_EQ(got.diagnostics, cp932("D:19: 警告: コードページ 932 にない文字 U+1F408 (〓) があります。「〓」になります\n"));
    ScratchDir dir;
    write_file(dir / "d.dic", dictionary);
    ConsoleCapture console("C.UTF-8");
    check_dictionary(dir / "d.dic");
    EXPECT_NE(console.take().find(dir / "d.dic:19: 警告: コードページ 932 にない文字 U+1F408 (🐈) があります。「〓」になります\n"),
              std::string::npos);
}

// A line of a million characters code page 932 lacks is one report, and
// the rest counted: as many as on a million lines cost no more.
TEST(Checker, CountsWhatALineLacksWithoutNamingEachAgain)
{
    std::string line;
    for (int i = 0; i < 1000000; i++)
        line += "é";
    Checked got = check("T\n*\n" + line + "\n" + with_templates("m\nJ\n").substr(6));
    EXPECT_EQ(count_of(got.diagnostics, cp932("コードページ 932 にない文字 U+00E9")), 1u);
    EXPECT_NE(got.diagnostics.find(cp932("D: 警告: 3 行目と同じ種類の報告がほかに 999999 件あります")), std::string::npos)
        << got.diagnostics;
}

// Words that end in particles before templates full of particles: each
// kind of report up to a limit, and then counted.
TEST(Checker, ReportsStayBoundedOnAnyDictionary)
{
    std::string nouns, templates;
    for (int i = 0; i < 199; i++)
        nouns += std::to_string(1000 + i) + "雨には\n";   // none holds another
    for (int t = 0; t < 198; t++) {
        std::string text = std::to_string(t);
        while (text.size() + 3 <= 255)
            text += "mも";
        templates += text + "\n";
    }
    Checked got = check("T\n*\n" + nouns + with_templates(templates + "J\n").substr(6));
    EXPECT_EQ(got.result, CHECK_WARNINGS);
    std::string pair = cp932("雨には」のあとに");
    EXPECT_EQ(count_of(got.diagnostics, pair), 20u);
    // 198 templates in three runs of the same length, each run one report.
    EXPECT_EQ(count_of(got.diagnostics, cp932("この型は最も短くても")), 3u);
    EXPECT_NE(got.diagnostics.find(cp932("D:215: 警告: この型は最も短くても 758 バイトになり、76 バイトに収まりません"
                                         " (224 行目まで同じものが全部で 10 件)\n")),
              std::string::npos);
    EXPECT_NE(got.diagnostics.find(cp932("D: 警告: 3 行目と同じ種類の報告がほかに 179 件あります (一種類 20 件まで示します)\n")),
              std::string::npos);
    EXPECT_EQ(count_of(got.diagnostics, "\n"), 24u);
    EXPECT_NE(got.summary.find(cp932("D: エラー 0 件、警告 397 件\n")), std::string::npos) << got.summary;
}

TEST(Checker, SummarisesTheDictionary)
{
    Checked got = check("T\n*noun\nw\nx\n" + with_templates("mm\nn\n").substr(6));
    EXPECT_EQ(got.result, CHECK_CLEAN);
    EXPECT_EQ(got.summary, cp932(": 題名「T」\n"
                                 "  文字コード: コードページ 932\n"
                                 "  1 番目の品詞「noun」: 2 語\n"
                                 "  2 番目の品詞: 1 語\n"
                                 "  3 番目の品詞: 1 語\n"
                                 "  4 番目の品詞: 1 語\n"
                                 "  5 番目の品詞: 1 語\n"
                                 "  6 番目の品詞: 1 語\n"
                                 "  7 番目の品詞: 1 語\n"
                                 "  8 番目の品詞: 2 語\n"
                                 "  格言の型 1 個、出典の型 1 個\n"
                                 "  一度で行に収まる割合: 格言 100.0%、出典 100.0%\n"
                                 "D: エラー 0 件、警告 0 件\n"));
}

// The lines the templates stand on, read here from the text: the entries
// after the eighth marker.
std::vector<int> template_lines(const std::string& text)
{
    std::vector<int> lines;
    int markers = 0, line = 0;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        line++;
        char first = text[at];
        if (first == '*')
            markers++;
        else if (markers == 8 && first != '#' && first != '\n' && first != '\r')
            lines.push_back(line);
        if (text.find('\n', at) == std::string::npos)
            break;
    }
    return lines;
}

// The preview's maxims for a seed are the ones the program's own composing
// makes from that seed, as its maxim loop calls it, with the line of each
// template: every option and seed tried, from every template or one.
TEST(Checker, PreviewComposesAsTheProgramDoes)
{
    std::string own = "今日の格言\n*\n傘\n鍵\n老眼鏡\n*\n励む\n精を出す\n*\nのだ。\nに違いない。\n*\n夜更かし\n二度寝\n"
                      "*\n下宿屋のおかみ\n*\n古い\n*\nますます\n*\n#型\nnは、mと違って、なくそうとしてもなくならない\n"
                      "nをやめると誓った翌日、人はそれにd\n\n――J\n";
    for (const std::string& text : {read_file(ZETO91_SAMPLE_DIR "ZETO91.DIC"), own}) {
        std::string bytes = text;
        to_dictionary_bytes(bytes, nullptr);
        WordTable table;
        load_word_table(bytes, table);
        std::vector<int> lines = template_lines(text);
        ASSERT_EQ(lines.size(), table.words[template_class].size());
        uint16_t seed = 0;
        for (ComposeOptions options : {ComposeOptions{}, ComposeOptions{false, 2}, ComposeOptions{true, 0},
                                       ComposeOptions{true, 9}, ComposeOptions{true, -48}})
            for (int only : {-1, 0, static_cast<int>(lines.size()) - 1}) {
                    seed = static_cast<uint16_t>(seed * 7919 + 4321);
                    Preview preview{7, seed, only < 0 ? 0 : lines[size_t(only)], options};
                    Random random;
                    seed_random(random, seed);
                    Maxim maxim;
                    std::string expected;
                    for (int i = 0; i < preview.maxims; i++) {
                        if (only < 0)
                            compose_maxim(table, options, random, maxim);
                        else
                            compose_from_template(table, options, random, only, maxim);
                        expected += "\n  " + maxim.line + "\n\n" + std::string(20, ' ') + maxim.attribution + "\n" +
                                    cp932("  (" + std::to_string(lines[size_t(maxim.template_index)]) + " 行目の型)\n");
                    }
                    Checked got = check(text, &preview);
                    std::string shown = got.summary;
                    size_t start = shown.find(cp932("同じものがもう一度作れます\n"));
                    ASSERT_NE(start, std::string::npos);
                    start = shown.find('\n', start) + 1;
                    std::string what = "seed " + std::to_string(seed) + " /r" + std::to_string(options.frequency) +
                                       (options.one_line_limit ? "" : " /l") + " template " + std::to_string(only);
                    EXPECT_EQ(shown.substr(start, expected.size()), expected) << what;
                    EXPECT_EQ(shown.substr(start + expected.size(), 2), "\nD") << what;
                    EXPECT_NE(shown.find(cp932("種 " + std::to_string(seed) + " から格言を 7 個作ります")),
                              std::string::npos);
                }
    }
}

// How often each template fits on its first build, and each word where it
// goes; a word that can never fit is named.
TEST(Checker, PreviewTellsWhatFitsTheLine)
{
    std::string long_word(75, 'x');
    Preview preview{1, 1, 0, {}};
    Checked got = check("T\n*\nw\n" + long_word + "\n*\nv\n*\ne\n*\np\n*\nh\n*\nq\n*\nb\n*\nm\nn\n--J\n", &preview);
    EXPECT_EQ(got.result, CHECK_CLEAN);
    EXPECT_NE(got.summary.find(cp932("  19 行目: 100.0% (400 回)  n\n")), std::string::npos) << got.summary;
    EXPECT_NE(got.summary.find(cp932("  20 行目: 100.0% (400 回)  --J (出典の型、58 バイトまで)\n")), std::string::npos);
    // m with w always fits; with the long word and the ending, only when
    // no modifier comes before it: half of the time.
    auto share_after = [&](const std::string& text) {
        size_t at = got.summary.find(cp932(text));
        return at == std::string::npos ? -1.0 : std::stod(got.summary.substr(at + cp932(text).size()));
    };
    EXPECT_NEAR(share_after("  18 行目: "), 75.0, 5.0) << got.summary;
    EXPECT_EQ(share_after("    3 行目「w」1 バイト: "), 100.0);
    EXPECT_NEAR(share_after("    4 行目「" + long_word + "」75 バイト: "), 50.0, 10.0);
    EXPECT_NE(got.summary.find(cp932("    6 行目「v」1 バイト: 試した組み立てには入りませんでした\n")), std::string::npos);
    // A word too long for any line.
    got = check("T\n*\nw\n" + std::string(80, 'y') + "\n*\nv\n*\ne\n*\np\n*\nh\n*\nq\n*\nb\n*\nm\n--J\n", &preview);
    EXPECT_NE(got.summary.find(cp932("80 バイト:   0.0% (")), std::string::npos) << got.summary;
    EXPECT_NE(got.summary.find(cp932(" 回中 0 回)、一度も収まりません\n")), std::string::npos);
    // A template asked for that is none.
    preview.template_line = 3;
    got = check(with_templates("n\nJ\n"), &preview);
    EXPECT_EQ(got.result, CHECK_ERRORS);
    EXPECT_NE(got.summary.find(cp932("D: エラー: 3 行目は型ではありません\n")), std::string::npos);
}

// The reason a file cannot be read, from the system's own answer.
TEST(Checker, SaysWhyAFileCannotBeOpened)
{
    ScratchDir dir;
    chmod(dir.path.c_str(), 0755);
    write_file(dir / "secret.dic", "T\n");
    chmod((dir / "secret.dic").c_str(), 0);
    mkfifo((dir / "fifo").c_str(), 0644);
    struct Row {
        std::string path;
        std::string message;
    };
    for (const Row& row : {Row{"/nonexistent/d.dic", "そういうファイルはありません"},
                           Row{dir / "missing.dic", "そういうファイルはありません"},
                           Row{dir.path, "ディレクトリなので読めません"},
                           Row{dir / "fifo", "普通のファイルではないので読みません"},
                           Row{dir / "secret.dic", "読む権限がないので開けません"}}) {
        ConsoleCapture console;
        // Permissions hold for anyone but root: a child checks as nobody.
        pid_t child = geteuid() == 0 ? fork() : -1;
        if (child == 0) {
            _exit(setresuid(65534, 65534, 65534) == 0 && check_dictionary(row.path) == CHECK_ERRORS && console_flush()
                      ? 0
                      : 1);
        }
        int status = 0;
        if (child > 0)
            waitpid(child, &status, 0);
        else
            EXPECT_EQ(check_dictionary(row.path), CHECK_ERRORS);
        EXPECT_EQ(status, 0) << row.path;
        EXPECT_EQ(console.take(), cp932(row.path + ": エラー: " + row.message + "\n"));
    }
}

}  // namespace
