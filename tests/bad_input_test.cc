// Bad input and overload: broken dictionaries, overlong names, dictionaries
// that exhaust the generator's bounds, and many runs on one collection.

#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_support.h"

namespace {


// The check looks at layout alone, since the words depend on the dictionary: status 0, a line feed
// as the very first byte, and somewhere a blank line followed by the 20 spaces that indent the
// attribution. It holds only for output without colour, because on a terminal an escape comes
// before the first line feed and another between the blank line and the indent.
bool shows_a_maxim(const RunResult& r)
{
    return r.status == 0 && r.out.rfind("\n", 0) == 0 && r.out.find("\n\n" + std::string(20, ' ')) != std::string::npos;
}

// An empty alphabet means any byte value, NUL and line feed included. The C++ standard fixes the
// sequence std::mt19937 gives for a seed, so a failing seed can be run again with the same bytes.
std::string random_bytes(size_t n, unsigned seed, const std::string& alphabet = "")
{
    std::mt19937 gen(seed);
    std::string out;
    for (size_t i = 0; i < n; i++)
        out += alphabet.empty() ? static_cast<char>(gen() & 0xFF) : alphabet[gen() % alphabet.size()];
    return out;
}

std::string sample_in_utf8()
{
    return read_file(ZETO91_SOURCE_DIR "/sample/dictionary.txt");
}

// Seven word classes hold the same single word, and the eighth marker opens the templates. The
// templates must bring their own line feeds, and an empty string leaves the eighth class without
// entries.
std::string all_classes_with(const std::string& word, const std::string& templates)
{
    std::string text = "T\n";
    for (int c = 0; c < 7; c++)
        text += "*\n" + word + "\n";
    return text + "*\n" + templates;
}

TEST(BadInput, BrokenDictionaries)
{
    struct Row {
        const char* what;
        std::string dictionary;
        std::string message;   // empty: a maxim
    };
    const std::string garbage = random_bytes(65536, 1);
    for (const Row& row : {
             // The lengths 3 and 5 are given because a std::string made from a plain literal would
             // end at its first NUL. Ten bare markers give the empty-class message, although they
             // go past the ninth; the faulty message needs eight filled classes first, then a
             // ninth marker with an entry after it.
             Row{"NUL bytes only", std::string(1000, '\0'), empty_class},
             Row{"NUL bytes in entries", all_classes_with(std::string("a\0b", 3), std::string("\0m\n\0\n", 5)), ""},
             Row{"a UTF-8 file", sample_in_utf8(), ""},
             Row{"a 100,000-byte line", "*\n" + std::string(100000, 'x') + "\n", too_many},
             Row{"a 300-byte title", std::string(300, 't') + "\n" + all_classes_with("w", "n\nn\n"), ""},
             Row{"an empty file", "", empty_class},
             Row{"no templates", all_classes_with("w", ""), empty_class},
             Row{"only markers", "*\n*\n*\n*\n*\n*\n*\n*\n*\n*\n", empty_class},
             Row{"an entry after the ninth marker", all_classes_with("w", "n\n*\nx\n"), faulty},
         }) {
        // Each row gets a directory of its own, and /n keeps the run from leaving a temporary file
        // or a collection.
        ScratchDir dir;
        write_file(dir / "ZETO91.DIC", row.dictionary);
        RunResult r = zeto({"/n"}, {.cwd = dir.path});
        if (row.message.empty()) {
            EXPECT_TRUE(shows_a_maxim(r)) << row.what << ": " << r.status << " " << r.out;
        } else {
            EXPECT_EQ(r.status, 1) << row.what;
            EXPECT_EQ(r.out, row.message) << row.what;
        }
    }

    // Garbage: one of the messages, or a maxim.
    for (unsigned seed = 1; seed <= 20; seed++) {
        ScratchDir dir;
        // The sizes grow with the seed, from 4096 bytes to 81,920.
        std::string bytes = random_bytes(4096 * seed, seed);
        write_file(dir / "ZETO91.DIC", bytes);
        RunResult r = zeto({"/n"}, {.cwd = dir.path});
        // The whole output must equal one message, so a message mixed with part of a maxim fails.
        // A not-found message fails too, because the file is there.
        bool known = r.status == 1 && (r.out == empty_class || r.out == too_many || r.out == faulty);
        EXPECT_TRUE(known || shows_a_maxim(r)) << "seed " << seed << ": " << r.status;
    }

    // A directory where the dictionary should be.
    ScratchDir dir;
    // On Linux a directory can be opened for reading and only the read fails, so a successful open
    // is not enough to count as a dictionary found.
    mkdir((dir / "ZETO91.DIC").c_str(), 0755);
    RunResult r = zeto({"/n"}, {.cwd = dir.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, not_found);
}

TEST(BadInput, OverlongNamesAreUsedWholeAndFailPlainly)
{
    const std::string dictionary = all_classes_with("w", "n\nn\n");
    const std::string long_prefix(10000, 'p');
    const std::string long_name(5000, 'f');
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string prefix;
        int status;
        std::string message_start;
    };
    for (const Row& row : {
             // On Linux a path may have at most 4096 bytes and, on the usual file systems, one
             // name at most 255, so none of these names can be opened. Losing the temporary file
             // is only a warning and the maxim still follows with status 0; a collection, a
             // dictionary or an append that cannot be opened ends the run with status 1.
             Row{"a 10,000-byte prefix: no temporary file", {}, long_prefix, 0,
                 cannot_create_temporary},
             Row{"a 10,000-byte prefix: no collection", {"/a"}, long_prefix, 1, collection_not_opened},
             Row{"a 5,000-byte collection name", {"/a", "/f" + long_name}, "", 1,
                 collection_not_opened},
             Row{"a 5,000-byte dictionary name", {long_name}, "", 1, not_found},
             Row{"a 5,000-byte name with append mode", {"/A", "/f" + long_name}, "", 1,
                 cannot_open_temporary},
         }) {
        ScratchDir dir;
        write_file(dir / "ZETO91.DIC", dictionary);
        RunResult r = zeto(row.args, {.cwd = dir.path, .env = {{"ZETOENV", row.prefix}}});
        EXPECT_EQ(r.status, row.status) << row.what;
        // Only the start is compared, because the maxim follows the warning in the first row.
        EXPECT_EQ(r.out.substr(0, row.message_start.size()), row.message_start) << row.what;
        // Nothing was cut into a name that could be opened.
        EXPECT_EQ(run_command("/bin/ls", {"-A", dir.path}, {}).out, "ZETO91.DIC\n") << row.what;
    }

    // The temporary file of a long prefix, parked and appended.
    ScratchDir dir;
    // Fifteen components of 201 bytes with their slashes add 3015 bytes to the scratch path. Each
    // component stays under 255 and the whole under 4096, so this long prefix must work.
    std::string deep = dir.path;
    for (int i = 0; i < 15; i++)
        deep += "/" + std::string(200, 'd');
    std::filesystem::create_directories(deep);
    write_file(dir / "ZETO91.DIC", dictionary);
    // The prefix is joined to the file name as it is, so it needs its closing slash. The first run
    // parks the maxim, and the /A run below moves it into the collection.
    EXPECT_EQ(zeto({}, {.cwd = dir.path, .env = {{"ZETOENV", deep + "/"}}}).status, 0);
    EXPECT_TRUE(file_exists(deep + "/$$ZETO91.TMP"));
    EXPECT_EQ(zeto({"/A"}, {.cwd = dir.path, .env = {{"ZETOENV", deep + "/"}}}).status, 0);
    EXPECT_TRUE(file_exists(deep + "/ZETO91.DAT"));
}

// The generator's bounds on this work are counted in
// Generator.DictionariesThatExhaustTheBoundsEndAfterCountedWork; here the
// whole program meets the largest such dictionaries.
TEST(BadInput, DictionariesThatExhaustTheBoundsStillMakeAMaxim)
{
    // Eight classes of 199 entries, each 200 bytes and a line feed, make about 320,000 bytes. The
    // seed c * 1000 + i differs for each entry, since i stays below 1000. The last class is the
    // templates, drawn mostly from the letters J, d, m and n.
    std::string huge = "T\n";
    for (int c = 0; c < 8; c++) {
        huge += "*\n";
        for (int i = 0; i < 199; i++)
            huge += random_bytes(200, unsigned(c * 1000 + i), c == 7 ? "JdmnJdmnxy " : "abcdefghij") + "\n";
    }
    struct Row {
        const char* what;
        std::string dictionary;
        std::vector<std::string> args;
    };
    for (const Row& row : {
             Row{"every word already in the line", all_classes_with("w", "nnnnnnnnnnmmmmmmmmmmddddddddddJJJJJJJJJJ\nn\n"), {}},
             Row{"a template that never fits", all_classes_with(std::string(200, 'w'), "mdnJmdnJmdnJ\nmdnJmdnJ\n"), {}},
             Row{"an empty word and long ones",
                 dictionary_text("T", {{std::string(1, '\0'), std::string(255, 'a')}, {"w"}, {"w"}, {"w"}, {"w"}, {"w"},
                                       {"w"}, {std::string(255, 'm'), "m"}}),
                 {"/r0"}},
             Row{"199 entries of 200 bytes everywhere", huge, {}},
             Row{"the same without the limit", huge, {"/l"}},
             Row{"the same, endless", huge, {"/e", "/n", "/r0"}},
         }) {
        ScratchDir dir;
        write_file(dir / "ZETO91.DIC", row.dictionary);
        // The keys matter only to the endless row: nine times x and then q make ten maxims.
        RunResult r = zeto(row.args, {.cwd = dir.path, .input = "xxxxxxxxxq"});
        // A failure prints at most 200 bytes, as a line made without the limit can be very long.
        EXPECT_TRUE(shows_a_maxim(r)) << row.what << ": " << r.status << " " << r.out.substr(0, 200);
    }
}

TEST(BadInput, RunsAtOnceOnOneCollectionNeverMixTheirRecords)
{
    ScratchDir here;
    ScratchDir home;
    write_file(here / "ZETO91.DIC", read_file(ZETO91_SAMPLE_DIR "ZETO91.DIC"));
    struct Row {
        std::vector<std::string> args;
        std::string keys;
        size_t records_each;
    };
    // The first row expects 48 records. In the second each run shows a maxim at the start and one
    // more after each of 20 keys, so 21 records a run and 1008 in all.
    for (const Row& row : {Row{{"/a"}, "", 1}, Row{{"/e", "/a"}, std::string(20, 'x') + "q", 21}}) {
        std::string collection = home / "ZETO91.DAT";
        // Both rows use the same home, so the first row's records must go before the second are
        // counted. On the first pass there is nothing to remove.
        unlink(collection.c_str());
        std::vector<std::unique_ptr<RunningCommand>> runs;
        // All 48 runs are started before the first is waited for; waiting inside this loop would
        // run them one after the other and test nothing.
        for (int i = 0; i < 48; i++)
            runs.push_back(start_command(ZETO91_BINARY, row.args,
                                         {.cwd = here.path,
                                          .env = {{"ZETOENV", home.path + "/"}},
                                          .input = row.keys,
                                          .stdout_path = "/dev/null"}));
        for (auto& run : runs)
            EXPECT_EQ(finish_command(*run).status, 0);

        // Five lines a record: the maxim, empty, the indented attribution, empty, empty.
        std::string text = read_file(collection);
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(text.substr(at, end - at));
        // This must stop the test, because the loop below reads five lines at a time and would run
        // past the end if the count were not a multiple of five.
        ASSERT_EQ(lines.size(), 48 * row.records_each * 5);
        for (size_t i = 0; i < lines.size(); i += 5) {
            EXPECT_TRUE(!lines[i].empty() && lines[i][0] != ' ') << i;
            EXPECT_EQ(lines[i + 1], "");
            // The dash takes two bytes in code page 932, so 18 spaces and the dash fill the 20
            // bytes compared. The record on disk is indented by 18, the screen by 20.
            EXPECT_EQ(lines[i + 2].substr(0, 20), std::string(18, ' ') + cp932("―")) << i;
            EXPECT_EQ(lines[i + 3], "");
            EXPECT_EQ(lines[i + 4], "");
        }
    }
}

}  // namespace
