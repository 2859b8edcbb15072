/*
 * Feeds dictionaries, from strings and from files, to the loader and compares titles, entries and
 * failure messages with what is expected. A failure in the loader arrives here as a thrown
 * ProgramEnd, whose status and message the tests catch and look at. The table-driven cases pass
 * through load(), which folds success and failure into one Loaded value. The UTF-8 tests run
 * to_dictionary_bytes first, load its result with load_word_table, and compare one table with
 * another.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/program_end.h"
#include "dictionary/dictionary.h"
#include "platform/platform_internal.h"
#include "tests/test_support.h"

namespace {

// What loading a dictionary gives: the title and the counts of the eight
// classes, or the message it ended with.
struct Loaded {
    std::string title;
    // Eight numbers after a load, zeros included; empty after a failure, however much had been
    // read by then.
    std::vector<size_t> counts;
    std::string message;
    bool operator==(const Loaded& o) const { return title == o.title && counts == o.counts && message == o.message; }
};

// GoogleTest finds this by the argument's namespace and prints both values with it when a
// comparison of two Loaded fails.
std::ostream& operator<<(std::ostream& os, const Loaded& l)
{
    os << "title '" << l.title << "' counts";
    for (size_t c : l.counts)
        os << " " << c;
    return os << " message '" << l.message << "'";
}

// A vector of string_view has no == with a vector of string, so the entries are copied out before
// they are compared with literals.
std::vector<std::string> copied(const std::vector<std::string_view>& entries)
{
    return std::vector<std::string>(entries.begin(), entries.end());
}

// Goes straight to load_word_table, so classes still empty at the end of the text are no error
// here: that check belongs to load_dictionary. Only a marker that closes an empty class fails.
Loaded load(const std::string& text, WordTable& table)
{
    try {
        load_word_table(text, table);
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 1);
        return {"", {}, end.message};
    }
    Loaded l{std::string(table.title), {}, ""};
    for (const auto& entries : table.words)
        l.counts.push_back(entries.size());
    return l;
}

// Numbers the lines from 0: lines("w", 3) is w0, w1 and w2, each with its line feed.
std::string lines(const std::string& line, int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += line + std::to_string(i) + "\n";
    return out;
}

const std::vector<size_t> none = {0, 0, 0, 0, 0, 0, 0, 0};
const std::string empty_class = cp932("単語のない品詞があります\n");
const std::string too_many = cp932("単語の最大数を越えました。少し減らして下さい。\n");
const std::string faulty = cp932("辞書に不都合があります。\n");

// In a row that expects a message only the message counts; in the others title, counts and the
// empty message must all match.
struct LoadCase {
    const char* what;
    std::string text;
    Loaded expected;
};

// Some rows traced: 300 bytes and a line feed make pieces of 255 and 46 bytes, hence two entries.
// With 255 x and then #tail, the second piece starts with # and is skipped. With 255 x and then *,
// the second piece closes class 1, which has its entry, and the next marker closes the empty class
// 2. After the ninth marker section is 9, where further markers test nothing but an entry fails.
// Ctrl-Z ends the text, or the line it starts would be a second entry.
const std::vector<LoadCase> load_cases = {
    {"comments and empty lines only", "# a\n\n#b\r\n\n", {"", none, ""}},
    {"a full dictionary", "T\n*\na\n*\nb\nb2\n*\nc\n*\nd\n*\ne\n*\nf\n*\ng\n*\nt1\nt2\n",
     {"T", {1, 2, 1, 1, 1, 1, 1, 2}, ""}},
    {"the last title line wins", "first\nsecond\n*\nw\n", {"second", {1, 0, 0, 0, 0, 0, 0, 0}, ""}},
    {"a marker at the very beginning closes the empty title", "*\nw\n", {"", {1, 0, 0, 0, 0, 0, 0, 0}, ""}},
    {"a marker closing an empty class", "*\nw\n*\n*\n", {"", {}, empty_class}},
    {"a second marker closes the first, empty class", "*\n*\n", {"", {}, empty_class}},
    {"a marker's label is ignored", "*" + cp932("名詞") + "\nw\n", {"", {1, 0, 0, 0, 0, 0, 0, 0}, ""}},
    {"# or * later in a line is text", "* \n #x\n", {"", {1, 0, 0, 0, 0, 0, 0, 0}, ""}},
    {"a line of spaces is an entry", "*\n   \n", {"", {1, 0, 0, 0, 0, 0, 0, 0}, ""}},
    {"199 entries fit", "*\n" + lines("w", 199), {"", {199, 0, 0, 0, 0, 0, 0, 0}, ""}},
    {"the 200th entry is too many", "*\n" + lines("w", 200), {"", {}, too_many}},
    {"a ninth marker with only comments and markers after it",
     "*\na\n*\nb\n*\nc\n*\nd\n*\ne\n*\nf\n*\ng\n*\nt\n*\n#\n\n*\n*\n", {"", {1, 1, 1, 1, 1, 1, 1, 1}, ""}},
    {"an entry after the ninth marker", "*\na\n*\nb\n*\nc\n*\nd\n*\ne\n*\nf\n*\ng\n*\nt\n*\nx\n",
     {"", {}, faulty}},
    {"CR and Ctrl-Z", "T\r\n*\r\na\rb\r\n\x1A*\n*\n", {"T", {1, 0, 0, 0, 0, 0, 0, 0}, ""}},
    {"a 300-byte line is two entries", "*\n" + std::string(300, 'x') + "\n",
     {"", {2, 0, 0, 0, 0, 0, 0, 0}, ""}},
    {"a piece is classified by its own first byte", "*\n" + std::string(255, 'x') + "#tail\n",
     {"", {1, 0, 0, 0, 0, 0, 0, 0}, ""}},
    {"a piece starting with * is a marker", "*\n" + std::string(255, 'x') + "*\n*\n",
     {"", {1, 0, 0, 0, 0, 0, 0, 0}, empty_class}},
};

TEST(Dictionary, LoadsSmallDictionaries)
{
    for (const LoadCase& c : load_cases) {
        WordTable table;
        Loaded got = load(c.text, table);
        // A failed load returns no title or counts, so comparing the whole value would fail for a
        // row that lists counts beside its message.
        if (!c.expected.message.empty())
            EXPECT_EQ(got.message, c.expected.message) << c.what;
        else
            EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(Dictionary, KeepsEntriesByteForByte)
{
    WordTable table;
    // 201 bytes with the line feed, so still one piece. Past 255 the title would be cut, and the
    // later piece would replace the earlier one.
    std::string long_title(200, 't');
    // The last entry has no line feed: entry_text drops one only where it stands, so "last" keeps
    // its t.
    load(long_title + "\n*\n  sp  \n" + cp932("開く") + "\nlast", table);
    EXPECT_EQ(table.title, long_title) << "a title is not cut to 79 bytes";
    EXPECT_EQ(copied(table.words[0]), (std::vector<std::string>{"  sp  ", cp932("開く"), "last"}));
}

TEST(Dictionary, AnEntryEndsAtANulByte)
{
    WordTable table;
    // The length is given because the literal holds NUL bytes, at which a plain conversion to a
    // string would stop: 7 bytes of title line, 2 of marker, 6 and 3 of entries. The last line
    // starts with a NUL, which is neither #, * nor a line feed, so it counts as an entry, an empty
    // one.
    load(std::string("ti\0tle\n*\nab\0cd\n\0x\n", 18), table);
    EXPECT_EQ(table.title, "ti");
    EXPECT_EQ(copied(table.words[0]), (std::vector<std::string>{"ab", ""}));
}

TEST(Dictionary, RejectsADictionaryWithAnEmptyClassAfterLoading)
{
    ScratchDir dir;
    // Seven sections only: the templates are missing.
    write_file(dir / "seven.dic", "*\na\n*\nb\n*\nc\n*\nd\n*\ne\n*\nf\n*\ng\n");
    DictionaryFile file;
    open_dictionary({dir / "missing.dic", dir / "seven.dic"}, file);
    EXPECT_EQ(file.path, dir / "seven.dic") << "the first name that opens";
    try {
        WordTable table;
        // No marker follows the seventh class, so load_word_table accepts the text; the failure
        // comes from the loop over all eight classes that load_dictionary runs afterwards.
        load_dictionary(file, table);
        FAIL() << "loaded";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(end.message, empty_class);
    }
    close_dictionary(file);
}

TEST(Dictionary, ReportsOutOfMemoryWithTheEntry)
{
    try {
        // Called directly, with no need to exhaust memory. It does not return, so the line after
        // it is reached only if the test has failed.
        report_out_of_memory(cp932("猫"));
        FAIL() << "nothing was reported";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(end.message, cp932("「猫」でメモリが足りなくなりました。\n"));
    }
}

}  // namespace

// Comment lines of a UTF-8 dictionary are not all converted: every table
// must come out as it does from the whole file converted.
TEST(Dictionary, ReadsUtf8AsFromTheWholeFileConverted)
{
    const std::string kanji = "字";   // three bytes in UTF-8, two in code page 932
    std::string many;
    for (int i = 0; i < 90; i++)
        many += kanji;
    // Goes on from the first class, which each handwritten row leaves open with w in it, and fills
    // the other seven. Its two comments lie on either side of the limit for moving a line
    // unconverted: 272 bytes are converted, 254 and a line feed make 255 and are moved. The last
    // word has no line feed, so the conversion after the loop must pick it up.
    const std::string tail = "*\n語\n#" + many + "\n*\nc\n*\nd\n*\ne\n*\nf\n*\ng\n*\n" + std::string(254, '#') + "\n末";
    struct Row {
        const char* what;
        std::string text;
    } rows[] = {
        {"a comment of 255 bytes with its line feed", "題\n*\n" + std::string(254, '#') + "\nw\n" + tail},
        // 272 bytes in UTF-8, 182 in code page 932: one piece, not two.
        {"a comment shorter only once converted", "題\n*\n#" + many + "\nw\n" + tail},
        // 257 bytes with its line feed: the first too long to be moved.
        {"a comment of 257 bytes", "題\n*\n#" + many.substr(0, 85 * kanji.size()) + "\nw\n" + tail},
        {"a comment with a character code page 932 lacks", "#猫🐈\n題\n*\nw\n" + tail},
        {"a byte order mark, then a comment", "\xEF\xBB\xBF#注釈\n題\n*\nw\n" + tail},
        {"U+FEFF leading the line after a comment", "題\n*\n#注釈\n\xEF\xBB\xBFw\n" + tail},
        {"a comment last, without a line feed", "題\n*\nw\n" + tail + "\n#注釈"},
        {"the sample", read_file(ZETO91_SAMPLE_DIR "ZETO91.DIC")},
        {"the second dictionary", read_file(ZETO91_SAMPLE_DIR "OFFICE.DIC")},
    };
    for (const Row& row : rows) {
        // The conversion replaces the string's contents, so each run starts from its own copy of
        // the row.
        std::string bytes = row.text;
        ASSERT_TRUE(to_dictionary_bytes(bytes, nullptr)) << row.what;
        std::vector<LackingCharacter> lacking;
        std::string whole = row.text;
        // Given a list to fill, the function converts the comments too, which makes this the
        // reference for the run above.
        to_dictionary_bytes(whole, &lacking);
        EXPECT_EQ(whole, utf8_to_cp932(row.text, nullptr)) << row.what;
        // bytes and whole may differ inside comments, which the loader skips, so the loaded tables
        // are compared and not the bytes.
        WordTable got, expected;
        load_word_table(bytes, got);
        load_word_table(whole, expected);
        EXPECT_EQ(got.title, expected.title) << row.what;
        for (int c = 0; c < word_classes; c++)
            EXPECT_EQ(copied(got.words[c]), copied(expected.words[c])) << row.what << ", class " << c + 1;
    }
}

// A UTF-8 dictionary with a few stray bytes is read as UTF-8: a byte in a
// comment changes nothing, a byte in a word becomes 〓 there.
TEST(Dictionary, StrayBytesLeaveAUtf8DictionaryUtf8)
{
    std::string sample = read_file(ZETO91_SAMPLE_DIR "ZETO91.DIC");
    std::string bytes = sample;
    ASSERT_TRUE(to_dictionary_bytes(bytes, nullptr));
    WordTable expected, got;
    load_word_table(bytes, expected);
    for (int strays : {1, 10, 100}) {
        std::string text;
        // One stray byte a line, so the loop's count is the number of stray bytes in the text.
        for (int i = 0; i < strays; i++)
            text += i % 2 ? "# caf\xE9\n" : "# \x94\x4C\n";   // Latin-1, and code page 932
        bytes = text + sample;
        // Without a list the short comments are moved as they are, stray bytes included, and the
        // loader then skips them.
        EXPECT_TRUE(to_dictionary_bytes(bytes, nullptr)) << strays;
        load_word_table(bytes, got);
        EXPECT_EQ(got.title, expected.title) << strays;
        for (int c = 0; c < word_classes; c++)
            EXPECT_EQ(copied(got.words[c]), copied(expected.words[c])) << strays << ", class " << c + 1;
    }

    size_t marker = sample.find("\n*") + 1, words = sample.find('\n', marker) + 1;
    bytes = "\xE9t\xE9\n" + sample.substr(marker, words - marker) + "\x94\x4C\n" + sample.substr(words);
    std::vector<LackingCharacter> lacking;
    EXPECT_TRUE(to_dictionary_bytes(bytes, &lacking));
    load_word_table(bytes, got);
    EXPECT_EQ(got.title, cp932("〓t〓"));
    EXPECT_EQ(got.words[0][0], cp932("〓L"));   // 0x94 0x4C: the stray byte and an L
    // Three stray bytes but two notes. The check is fatal because the lines below index both.
    ASSERT_EQ(lacking.size(), 2u);
    EXPECT_EQ(lacking[0].line, 1);
    EXPECT_EQ(lacking[0].count, 2u);   // the same byte twice on a line
    EXPECT_EQ(lacking[1].line, 3);
    EXPECT_EQ(lacking[1].stray, 0x94);

    // Real code page 932 stays code page 932: the sample as the build makes it.
    bytes = read_file(ZETO91_SAMPLE_DIR "cp932/ZETO91.DIC");
    // to_dictionary_bytes returns before it converts anything, so the bytes go to the loader as
    // they were read.
    EXPECT_FALSE(to_dictionary_bytes(bytes, nullptr));
}
