#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checker/checker.h"
#include "platform/platform.h"
#include "tests/test_support.h"

namespace {

struct Checked {
    CheckResult result;
    std::string diagnostics;   // the lines before the summary
    std::string summary;
};

Checked check(const std::string& dictionary)
{
    ScratchDir dir;
    write_file(dir / "d.dic", dictionary);
    ConsoleCapture console;
    CheckResult result = check_dictionary(dir / "d.dic");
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
    {"the 200th entry", "*\n" + [] {
         std::string s;
         for (int i = 0; i < 200; i++)
             s += "w" + std::to_string(i) + "\n";
         return s;
     }() + "*\nv\n*\ne\n*\np\n*\nh\n*\na\n*\nb\n*\nn\n",
     CHECK_ERRORS, "D:201: エラー: 1 番目の品詞の 200 語目です。一つの品詞は 199 語まで (「単語の最大数を越えました」で止まります)\n"},
    {"an entry after the ninth marker", with_templates("n\n*\n#\nx\n"), CHECK_ERRORS,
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
    {"more placeholders than words", with_templates("nn\nn\n"), CHECK_WARNINGS,
     "D:17: 警告: この型は、4 番目の品詞の単語を 2 個使いますが、違う単語は 1 個しかありません\n"},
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
    // Clean, as the same dictionary in code page 932 is.
    Checked got = check("\xEF\xBB\xBF" + with_templates("n\nJ\n") + "#日本語の注釈\n");
    EXPECT_EQ(got.result, CHECK_CLEAN);
    EXPECT_EQ(got.diagnostics, "");
    EXPECT_NE(got.summary.find(cp932("  文字コード: UTF-8 (コードページ 932 に変えて読みました)\n")), std::string::npos);

    // A character code page 932 lacks is named with its line.
    got = check(with_templates("n\nJ\n") + "猫🐈\n");
    EXPECT_EQ(got.result, CHECK_WARNINGS);
    EXPECT_EQ(got.diagnostics, cp932("D:19: 警告: コードページ 932 にない文字があります。「〓」になります\n"));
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

TEST(Checker, AMissingFileIsAnError)
{
    ConsoleCapture console;
    EXPECT_EQ(check_dictionary("/nonexistent/d.dic"), CHECK_ERRORS);
    EXPECT_EQ(console.take(), cp932("/nonexistent/d.dic: エラー: 開けません\n"));
}

}  // namespace
