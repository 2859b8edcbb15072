// Recording maxims: the collection, the temporary file and endless mode,
// run through the real binary.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_support.h"

namespace {

// Endless mode's texts as a pipe gets them, without colour.
const std::string& record = fixed_record;
const std::string& screen = fixed_screen;
const std::string prompt = cp932("\n\n      何かキーを押してください。\n\n");
const std::string kept = cp932("      嗚呼、目から鱗が…。\n");
const std::string goodbye = cp932("\nご利用頂きありがとうございました。\nまたのご利用をお待ちしております。\n");

constexpr const char* ABSENT = "(absent)";

std::string contents(const std::string& path)
{
    return file_exists(path) ? read_file(path) : ABSENT;
}

TEST(Collection, EachModeWritesItsFile)
{
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
        std::string temporary;   // under the prefix
        std::string collection;  // under the prefix
        std::string mine;        // MINE.DAT here
    };
    const std::string absent = ABSENT;
    for (const Row& row : {
             Row{"default: the temporary file", {}, "", "\r\n" + record, absent, absent},
             Row{"/f is named in its header", {"/fMINE.DAT"}, "", "MINE.DAT\r\n" + record, absent, absent},
             Row{"/a: straight to the collection", {"/a"}, "", absent, record, absent},
             Row{"/a /f", {"/a", "/fMINE.DAT"}, "", absent, absent, record},
             Row{"/n: nothing", {"/n"}, "", absent, absent, absent},
             Row{"/e creates the collection", {"/e"}, "q", absent, "", absent},
             Row{"/e keeps what a keeps", {"/e"}, "xaxaq", absent, record + record, absent},
             Row{"/e /a keeps every maxim", {"/e", "/a"}, "aaq", absent, record + record + record, absent},
             Row{"/e /n keeps nothing", {"/e", "/n"}, "aq", absent, absent, absent},
             Row{"/e /f", {"/e", "/fMINE.DAT"}, "aq", absent, absent, record},
         }) {
        Scene scene;
        RunResult r = scene.run(row.args, row.keys);
        EXPECT_EQ(r.status, 0) << row.what;
        EXPECT_EQ(contents(scene.home / "$$ZETO91.TMP"), row.temporary) << row.what;
        EXPECT_EQ(contents(scene.home / "ZETO91.DAT"), row.collection) << row.what;
        EXPECT_EQ(contents(scene.here / "MINE.DAT"), row.mine) << row.what;
        EXPECT_FALSE(file_exists(scene.here / "$$ZETO91.TMP")) << row.what;
    }
}

TEST(Collection, RecordsAreAppendedAndTheTemporaryFileReplaced)
{
    Scene scene;
    write_file(scene.home / "ZETO91.DAT", "old\r\n");
    write_file(scene.home / "$$ZETO91.TMP", "OLD.DAT\r\nold record\r\n");
    EXPECT_EQ(scene.run({"/a"}).status, 0);
    EXPECT_EQ(scene.run({"/a"}).status, 0);
    EXPECT_EQ(read_file(scene.home / "ZETO91.DAT"), "old\r\n" + record + record);
    EXPECT_EQ(scene.run({}).status, 0);
    EXPECT_EQ(read_file(scene.home / "$$ZETO91.TMP"), "\r\n" + record);

    // A longer file is replaced all the same, not overwritten in part.
    write_file(scene.home / "$$ZETO91.TMP", std::string(10000, 'x'));
    EXPECT_EQ(scene.run({"/fMINE.DAT"}).status, 0);
    EXPECT_EQ(read_file(scene.home / "$$ZETO91.TMP"), "MINE.DAT\r\n" + record);
}

TEST(Collection, FilesAreOpenedBeforeTheDictionaryIsRead)
{
    // The dictionary fails while loading, after the output file is open.
    Scene scene;
    EXPECT_EQ(scene.run({}).status, 0);
    EXPECT_EQ(scene.run({}).status, 0) << "the run before this one's left its spare";
    write_file(scene.here / "ZETO91.DIC", "*\n*\n");
    write_file(scene.home / "$$ZETO91.TMP", "\r\nparked\r\n");
    RunResult r = scene.run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, empty_class);
    EXPECT_EQ(read_file(scene.home / "$$ZETO91.TMP"), "\r\nparked\r\n") << "left as it was";

    r = scene.run({"/e"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(scene.home / "ZETO91.DAT"), "") << "created, unchanged";

    // A missing dictionary fails before anything is opened.
    ScratchDir empty;
    r = zeto({"/a"}, {.cwd = empty.path, .env = {{"ZETOENV", empty.path + "/"}}});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(file_exists(empty / "ZETO91.DAT"));
}

// The parked maxim is replaced only by a record written whole: a run that
// fails before it has one leaves the temporary file as it was, and the
// next append moves the maxim parked before.
TEST(Collection, AFailedRunLeavesTheParkedMaximAsItWas)
{
    const std::string old_parked = "\r\n" + record_with("old");
    struct Row {
        const char* what;
        std::string dictionary;   // the dictionary's text
        std::string limit;        // a shell's ulimit before the program
        std::string injection;    // strace's, into the program
        std::string message;      // the end of the output
    };
    const std::string written = cp932("テンポラリファイルに書き込めません！\n");
    for (const Row& row : {
             Row{"an empty word class", "*\n*\n", "", "", empty_class},
             Row{"past the file size limit", fixed_dictionary(), "ulimit -f 0;", "", written},
             Row{"a full disk", fixed_dictionary(), "", "pwrite64:error=ENOSPC", written},
             Row{"a cut that fails", fixed_dictionary(), "", "ftruncate:error=EIO", written},
         }) {
        Scene scene;
        // A spare from the run before, longer than the new record: writing
        // it must cut it.
        write_file(scene.home / "$$ZETO91.TMP", "\r\n" + std::string(3000, 'x') + "\r\n");
        chmod((scene.home / "$$ZETO91.TMP").c_str(), 0600);
        ASSERT_EQ(scene.run({}).status, 0);
        write_file(scene.home / "$$ZETO91.TMP", old_parked);
        chmod((scene.home / "$$ZETO91.TMP").c_str(), 0600);
        write_file(scene.here / "ZETO91.DIC", row.dictionary);
        RunOptions options = scene.options();
        options.env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
        std::string command = row.limit;
        std::vector<std::string> words = {ZETO91_BINARY};
        if (!row.injection.empty()) {
            words = strace_words({.injections = {row.injection}}, ZETO91_BINARY, {});
            words.insert(words.begin(), strace_program);
        }
        for (const std::string& word : words)
            command += " '" + word + "'";
        // Standard output goes through cat, which has no file size limit.
        RunResult r = run_command("/bin/bash", {"-c", "set -o pipefail; (" + command + ") | cat"}, options);
        EXPECT_EQ(r.status, 1) << row.what;
        ASSERT_GE(r.out.size(), row.message.size()) << row.what;
        EXPECT_EQ(r.out.substr(r.out.size() - row.message.size()), row.message) << row.what;
        EXPECT_EQ(read_file(scene.home / "$$ZETO91.TMP"), old_parked) << row.what << ": left as it was";
        EXPECT_EQ(scene.run({"/A"}).status, 0) << row.what;
        EXPECT_EQ(contents(scene.home / "ZETO91.DAT"), record_with("old")) << row.what << ": moved by the next";
    }
}

TEST(Collection, OpeningFailures)
{
    Scene scene;
    // Without its directory the temporary file is only a warning.
    RunResult r = zeto({}, {.cwd = scene.here.path, .env = {{"ZETOENV", scene.home / "missing/"}}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cannot_create_temporary + screen);

    // The collection is needed, and checked before the dictionary is read.
    write_file(scene.here / "ZETO91.DIC", "*\n*\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/a"}, {"/e"}}) {
        r = zeto(args, {.cwd = scene.here.path, .env = {{"ZETOENV", scene.home / "missing/"}}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, collection_not_opened);
    }
}

TEST(Collection, KeysFromAPipe)
{
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
        size_t maxims;
        size_t kept;
        size_t records;
    };
    for (const Row& row : {
             Row{"x, a, x, q", {"/e"}, "xaxq", 4, 1, 1},
             Row{"a under /a prints and adds nothing", {"/e", "/a"}, "aaq", 3, 0, 3},
             Row{"a under /n only moves on", {"/e", "/n"}, "aq", 2, 0, 0},
             Row{"ESC with bytes after it is no quit", {"/e"}, "\x1b[Aq", 4, 0, 0},
             Row{"a lone ESC at the end quits", {"/e"}, "x\x1b", 2, 0, 0},
             Row{"A and Q are ordinary keys", {"/e"}, "AQq", 3, 0, 0},
             Row{"Ctrl-C is an ordinary key", {"/e"}, "\x03q", 2, 0, 0},
             Row{"the end of input quits", {"/e"}, "xy", 3, 0, 0},
             Row{"no input at all", {"/e"}, "", 1, 0, 0},
             Row{"q ends: later keys are not read", {"/e"}, "qaaa", 1, 0, 0},
         }) {
        Scene scene;
        RunResult r = scene.run(row.args, row.keys);
        EXPECT_EQ(r.status, 0) << row.what;
        EXPECT_EQ(count_of(r.out, screen), row.maxims) << row.what;
        EXPECT_EQ(count_of(r.out, prompt), row.maxims) << row.what;
        EXPECT_EQ(count_of(r.out, kept), row.kept) << row.what;
        EXPECT_EQ(count_of(r.out, goodbye), 1u) << row.what;
        EXPECT_EQ(r.out.substr(r.out.size() - goodbye.size()), goodbye) << row.what;
        std::string collection = contents(scene.home / "ZETO91.DAT");
        EXPECT_EQ(count_of(collection, record), row.records) << row.what;
    }
}

// Keys typed one at a time through a pipe, each only after the prompt is
// there: the program must have written everything before it waits.
TEST(Collection, EverythingIsOutBeforeTheProgramWaitsForAKey)
{
    Scene scene;
    RunOptions options{.cwd = scene.here.path, .env = {{"ZETOENV", scene.home.path + "/"}}, .input = "aaq"};
    options.cue = prompt;
    RunResult r = zeto({"/e"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, prompt), 3u) << r.out;
    EXPECT_EQ(count_of(r.out, kept), 2u);
    EXPECT_EQ(r.out.substr(r.out.size() - goodbye.size()), goodbye);
}

TEST(Collection, EndlessModeScreen)
{
    Scene scene;
    RunResult r = scene.run({"/e"}, "aq");
    EXPECT_EQ(r.out, screen + prompt + kept + screen + prompt + goodbye);
    EXPECT_EQ(scene.run({"/e", "/c"}, "aq").out, r.out);

    // On a terminal, in colour, and the terminal's own colour back at the end.
    RunOptions options = scene.options("aq");
    options.terminal = true;
    options.cue = ESC + "[34m";
    r = zeto({"/e"}, options);
    std::string coloured = coloured_screen + ESC + "[34m" + prompt + ESC + "[32m" + kept + coloured_screen + ESC +
                           "[34m" + prompt + ESC + "[32m" + goodbye + ESC + "[37m";
    for (size_t at = 0; (at = coloured.find('\n', at)) != std::string::npos; at += 2)
        coloured.insert(at, "\r");
    EXPECT_EQ(r.out, coloured + ESC + "[0m");
}

TEST(Collection, OutputThatCannotBeWrittenIsAnError)
{
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
        std::string message;
    };
    for (const Row& row : {
             Row{"/a to a full disk", {"/a", "/f/dev/full"}, "", collection_not_written},
             Row{"a kept maxim to a full disk", {"/e", "/f/dev/full"}, "aq", collection_not_written},
         }) {
        Scene scene;
        RunResult r = scene.run(row.args, row.keys);
        EXPECT_EQ(r.status, 1) << row.what;
        EXPECT_NE(r.out.find(row.message), std::string::npos) << row.what;
        EXPECT_EQ(r.out.substr(r.out.size() - row.message.size()), row.message) << row.what;
    }

    // The temporary file past the file size limit, as on a full disk.
    Scene scene;
    // Standard output goes through cat, which has no such limit.
    RunResult r = run_command("/bin/bash", {"-c", "set -o pipefail; (ulimit -f 0; exec " ZETO91_BINARY ") | cat"},
                              {.cwd = scene.here.path, .env = {{"ZETOENV", scene.home.path + "/"}}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, screen + cp932("テンポラリファイルに書き込めません！\n"));
    EXPECT_FALSE(file_exists(scene.home / "$$ZETO91.TMP")) << "nothing parked";

    // Standard output on a full disk: nothing to say it on, but the status.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"/h"}, {"/e"}}) {
        Scene s;
        r = zeto(args, {.cwd = s.here.path,
                        .env = {{"ZETOENV", s.home.path + "/"}},
                        .input = "xxq",
                        .stdout_path = "/dev/full"});
        EXPECT_EQ(r.status, 1);
    }
}

}  // namespace
