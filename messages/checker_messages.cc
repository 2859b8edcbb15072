// Written in UTF-8; the build turns every Japanese text in this file into
// code page 932 bytes.  Formats are defined constexpr, which checks them.
#include "messages/checker_messages.h"

const char chk_usage[] = "使い方: zeto91-check [--help] [--version] [--] 辞書ファイル...\n";
// Continues chk_usage: the eight leading spaces line this command up under the one there, so the
// two belong together in that order.
const char chk_help_body[] =
    "        zeto91-check --show N [--seed 種] [--template 行] [/l] [/r数字]\n"
    "                     [--] 辞書ファイル...\n"
    "zeto91 の辞書を zeto91 と同じ読み込み方で読み、プログラムが受け付けない誤りと、\n"
    "思ったとおりに動かない所 (警告) を、ファイル名と行番号付きで知らせます。\n"
    "\n"
    "  --help           この説明を表示する\n"
    "  --version        版を表示する\n"
    "  --               これより後の引数はすべて辞書ファイル\n"
    "\n"
    "試し作り (報告とまとめの後に):\n"
    "  --show N         zeto91 と同じ作り方と行の制限で格言を N 個作り、それぞれに\n"
    "                   型の行番号を添える。使った種を示すので、同じものをもう一度\n"
    "                   作れる。続けて、型ごとの一度目で行に収まる割合と、単語ごとの\n"
    "                   入る所で収まる割合を示し、めったに、または一度も収まらない\n"
    "                   単語を名指しする\n"
    "  --seed 種        種 (0 から 65535) を決める。ないときは zeto91 と同じく\n"
    "                   時計から作る\n"
    "  --template 行    その行の型だけから格言を作る\n"
    "  /l               一行制限を外す (zeto91 の /l)\n"
    "  /r数字           形容と副詞の頻度 (zeto91 の /r、既定は /r2)\n"
    "\n"
    "終了ステータス:\n"
    "  0   誤りも警告もない\n"
    "  1   誤りがある (または開けない、読めない)\n"
    "  2   警告だけがある\n"
    "  64  使い方の誤り (知らないオプション、辞書ファイルの指定がない)\n";
// Ends without a newline: the offending argument and the end of the line have to follow. The same
// goes for chk_bad_number.
const char chk_unknown_option[] = "zeto91-check: 知らないオプション: ";
const char chk_bad_number[] = "zeto91-check: 数が正しくありません: ";
const char chk_preview_only[] = "zeto91-check: --seed、--template、/l、/r は --show と一緒に使います\n";
constexpr Format<const char*, int> chk_no_template_there{"%s: エラー: %d 行目は型ではありません\n"};
const char chk_no_dictionary[] = "zeto91-check: 辞書ファイルを指定してください\n";
constexpr Format<const char*, int, const char*> chk_error{"%s:%d: エラー: %s\n"};
constexpr Format<const char*, int, const char*> chk_warning{"%s:%d: 警告: %s\n"};
constexpr Format<const char*, const char*> chk_file_error{"%s: エラー: %s\n"};
constexpr Format<const char*, const char*> chk_file_warning{"%s: 警告: %s\n"};

// From here to chk_too_large the texts are bare reasons, without file name or newline, in the
// shape of the last %s of chk_file_error.
const char chk_not_opened[] = "開けません";
const char chk_missing[] = "そういうファイルはありません";
const char chk_denied[] = "読む権限がないので開けません";
const char chk_directory[] = "ディレクトリなので読めません";
const char chk_not_regular[] = "普通のファイルではないので読みません";
const char chk_not_read[] = "読み込みに失敗しました";
const char chk_too_large[] = "16 MiB より大きい辞書は読まれません (「辞書に不都合があります」で止まります)";
constexpr Format<int> chk_class{"%d 番目の品詞"};
constexpr Format<int, const char*> chk_class_labelled{"%d 番目の品詞「%s」"};
// The %s has the shape of a class name as chk_class or chk_class_labelled makes it; the grammar
// after the name belongs to this text.
constexpr Format<const char*> chk_empty_class{"%sに単語がありません (「単語のない品詞があります」で止まります)"};
constexpr Format<const char*> chk_too_many{"%sの 200 語目です。一つの品詞は 199 語まで (「単語の最大数を越えました」で止まります)"};
// Eight markers each open a class and a ninth closes the last one, the templates, so a word after
// it belongs to no class.
const char chk_after_last[] = "九つ目の「*」より後に単語があります (「辞書に不都合があります」で止まります)";
const char chk_out_of_memory[] = "メモリが足りません";
constexpr Format<int> chk_missing_classes{"「*」の区切りが %d 個しかありません。型まで八つ要ります (「単語のない品詞があります」で止まります)"};

constexpr Format<int, unsigned> chk_not_utf8{"%d 行目の 0x%02X は UTF-8 ではないので、コードページ 932 として読みます"};
// Left open at the bracket: the character comes next, and chk_lacking_character_after closes it.
// %04X pads to at least four digits, so U+1F600 still shows all five.
constexpr Format<unsigned> chk_lacking_character{"コードページ 932 にない文字 U+%04X ("};
constexpr Format<unsigned> chk_stray_byte{"0x%02X は UTF-8 の文字になっていないので、「〓」として読みます"};
const char chk_lacking_character_after[] = ") があります。「〓」になります";
constexpr Format<int> chk_nul_byte{"%d バイト目の NUL から後は読まれません"};
constexpr Format<int, unsigned> chk_control_byte{"%d バイト目の 0x%02X は制御文字です。端末には ^ と文字一つで見えます"};
// The byte has to arrive as 0 to 255: a negative char widened straight to unsigned would show 0x8A
// as 0xFFFFFF8A.
constexpr Format<int, unsigned> chk_bad_byte{"%d バイト目の 0x%02X はコードページ 932 の文字になっていません"};
constexpr Format<const char*, int> chk_hidden_placeholder{"型の「%s」は二バイト目が %c なので、そこも単語に置き換わります"};
constexpr Format<size_t> chk_long_line{"行が %zu バイトあります。255 バイトごとに別の行として読まれます"};
// A 300-byte comment, for example, is cut after byte 255; the 45 bytes left no longer start with #
// and so load as a word.
constexpr Format<size_t, const char*, const char*> chk_comment_tail{"注釈の行が %zu バイトあり、256 バイト目から後は注釈でなく、%sの単語「%s」になります。注釈を 255 バイトまでの行に分けてください"};
const char chk_the_title[] = "題名";
// Positions count from 1: a second piece starts at byte 256, a third at 511.
constexpr Format<size_t> chk_piece_marker{"%zu バイト目から後の切れ端は「*」で始まるので、区切りになります。行を 255 バイトまでに分けてください"};
constexpr Format<size_t> chk_long_title{"題名が %zu バイトあります。79 バイトを超えると一行に収まりません"};
constexpr Format<const char*, int> chk_duplicate{"「%s」は %d 行目と同じです"};
// append_fresh_word passes over words already in the line, so one in the template's own text loses
// to the others of its class.
constexpr Format<const char*, const char*, int> chk_never_chosen{"%sの「%s」(%d 行目) は型の中にあるので、この型では選ばれません"};
constexpr Format<size_t, size_t> chk_never_fits{"この型は最も短くても %zu バイトになり、%zu バイトに収まりません"};
constexpr Format<const char*, int, size_t> chk_too_few_words{"この型は、%sの単語を %d 個使いますが、違う単語は %zu 個しかありません"};

// Slips that load without complaint and show in every maxim that meets
// them: what the maxims will show, and the fix.
constexpr Format<int, const char*> chk_attribution_not_last{"最後の型が出典の行の型になります。%d 行目の「%s」は出典らしく見えますが、格言の型なので格言の行に出ます。出典の型を最後の行に移してください"};
constexpr Format<const char*> chk_comment_after_word{"行の途中の「#」は注釈になりません。「%s」が丸ごと一語として格言に出ます。注釈は「#」で始まる行に分けてください"};
constexpr Format<const char*> chk_indented_comment{"「#」の前に空白があるので注釈になりません。「%s」が一語として格言に出ます。「#」を行の初めに置いてください"};
const char chk_blank_word[] = "空白だけの単語です。格言にはその空白が一語として出ます。空白を消して空行にしてください";
constexpr Format<const char*> chk_leading_space{"「%s」は空白で始まり、格言にも空白ごと出ます。空白を取ってください"};
constexpr Format<const char*> chk_trailing_space{"「%s」は空白で終わり、格言にも空白ごと出ます。空白を取ってください"};
constexpr Format<const char*, int, const char*> chk_duplicate_but_space{"「%s」は空白を除くと %d 行目の「%s」と同じです"};
// The fresh-word test catches this in one order only. With ab in the line, b already occurs and is
// passed over; with b there first, ab does not occur yet, is accepted, and b shows twice. The
// contained word is therefore passed twice, before and after its line number.
constexpr Format<const char*, const char*, int, const char*> chk_word_holds_word{"「%s」は同じ品詞の「%s」(%d 行目) を含むので、一行に両方が入ると「%s」が二度見えます。どちらかを別の言葉にしてください"};
// In a template holding "and", for example, both the n and the d are replaced and only the a
// stays.
constexpr Format<const char*> chk_placeholder_in_word{"型の英字「%s」の中の J d m n も記号なので、言葉の途中が単語に置き換わります。英字の言葉は単語の側に書いてください"};
constexpr Format<const char*, int> chk_full_width_placeholder{"型の全角の「%s」は記号になりません。単語に置き換わるのは半角の %c だけです"};
const char chk_no_title[] = "題名がありません。どの格言も空の題名の行で始まります。最初の「*」より前に題名の行を書いてください";
const char chk_no_maxim_template[] = "型が一つしかないので、格言の行も出典の行もこの型から作られます (最後の型が出典の型です)。格言の型をこの前に書いてください";
// What an attribution template starts with, two bytes each: dashes.
const char chk_attribution_dashes[] = "―─－ー～";

// The ending is added after the template is expanded, so the searches for fresh words made during
// the expansion cannot have seen what it contains.
constexpr Format<const char*, const char*, const char*, int> chk_ending_has_word{"語尾「%s」には%sの「%s」(%d 行目) が入っているので、同じ言葉が一行に二度出ることがあります"};
constexpr Format<const char*, int, const char*, const char*, const char*> chk_particle_pair{"「%s」のあとに %d 行目の型が「%s」を続けるので「%s%s」になります"};
// Particles, two bytes each, and the pairs of them that read well.
const char chk_particles[] = "はがもをにでのとへ";
// Eleven pairs of four bytes each, to be compared at multiples of four: a plain search could also
// match across two entries, as はで between では and でも, which is not a listed pair.
const char chk_good_particle_pairs[] = "ではでもでのにはにもとはともとのへはへもへの";
// When the chance before J, d or m succeeds, a modifier or adverb is put in front of the word, and
// so lands outside a bracket that the word opens itself.
constexpr Format<const char*, const char*> chk_bracket_after_optional{"「%s」は括弧で始まりますが、その前に%sの単語が入ることがあります (括弧の外に飾りが付きます)"};
// Opening brackets, two bytes each.
const char chk_opening_brackets[] = "『「（【〈《〔“‘";

// After a report that stands for the same on following lines, and for the
// reports of a kind past the limit.
constexpr Format<int, int> chk_repeated{" (%d 行目まで同じものが全部で %d 件)"};
// Three ints in a row, so their types cannot reveal a swap: the line of the report referred to,
// the number left out, then the limit for a kind.
constexpr Format<int, int, int> chk_more_of_kind{"%d 行目と同じ種類の報告がほかに %d 件あります (一種類 %d 件まで示します)"};

constexpr Format<const char*, const char*> chk_summary_title{"%s: 題名「%s」\n"};
const char chk_summary_utf8[] = "  文字コード: UTF-8 (コードページ 932 に変えて読みました)\n";
const char chk_summary_cp932[] = "  文字コード: コードページ 932\n";
constexpr Format<const char*, size_t> chk_summary_class{"  %s: %zu 語\n"};
// The attribution's single template is fixed in the text, so the count must leave out the last
// one: four templates are given as 3.
constexpr Format<size_t> chk_summary_templates{"  格言の型 %zu 個、出典の型 1 個\n"};
// Takes percentages, not fractions: 97.5 prints as 97.5%, while 0.975 would print as 1.0% or 0.9%.
// The doubled %% prints the sign itself.
constexpr Format<double, double> chk_summary_fit{"  一度で行に収まる割合: 格言 %.1f%%、出典 %.1f%%\n"};
constexpr Format<const char*, int, int> chk_summary_counts{"%s: エラー %d 件、警告 %d 件\n"};

// The preview.
constexpr Format<const char*, unsigned, int, const char*, int, unsigned> chk_preview_seed{
    "%s: 種 %u から格言を %d 個作ります (一行制限%s、/r の数字 %d)。同じ指定で --seed %u とすれば、同じものがもう一度作れます\n"};
const char chk_preview_limit_on[] = "あり";
const char chk_preview_limit_off[] = "なし";
constexpr Format<const char*, const char*> chk_preview_maxim{"\n  %s\n\n                    %s\n"};
constexpr Format<int> chk_preview_from_template{"  (%d 行目の型)\n"};
constexpr Format<const char*, int> chk_preview_templates{"%s: 型ごとの、一度目の組み立てで行に収まる割合 (一つの型に %d 回まで)\n"};
constexpr Format<int, double, int, const char*> chk_preview_template_fit{"  %d 行目: %5.1f%% (%d 回)  %s\n"};
// Same columns as chk_preview_template_fit, so the two line up in one list. The 58 is part of the
// text and has to change along with the attribution's limit.
constexpr Format<int, double, int, const char*> chk_preview_attribution_fit{"  %d 行目: %5.1f%% (%d 回)  %s (出典の型、58 バイトまで)\n"};
constexpr Format<const char*> chk_preview_words{"%s: 単語ごとの、入る所に入ったとき一度目で行に収まる割合\n"};
constexpr Format<const char*> chk_preview_class{"  %s\n"};
// The total comes before the successes: 200 and then 50 go with 25.0%. The last %s follows the
// closing bracket directly, which is why chk_preview_seldom and chk_preview_never begin with a
// comma.
constexpr Format<int, const char*, size_t, double, int, int, const char*> chk_preview_word_fit{"    %d 行目「%s」%zu バイト: %5.1f%% (%d 回中 %d 回)%s\n"};
// A word that was in no build has zero tries to divide by, so this line carries no percentage.
constexpr Format<int, const char*, size_t> chk_preview_word_unseen{"    %d 行目「%s」%zu バイト: 試した組み立てには入りませんでした\n"};
const char chk_preview_seldom[] = "、めったに収まりません";
const char chk_preview_never[] = "、一度も収まりません";
