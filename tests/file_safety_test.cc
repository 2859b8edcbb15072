// The collection's files under killed runs, runs at once and hostile
// directories: a kept maxim lands exactly once, no file is torn, and no
// file is followed or taken that should not be.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_support.h"

namespace {

const char* const strace = "/usr/bin/strace";
const std::string parked = "\r\n" + fixed_record;

// The system calls of a run without failures, each with its number among
// the calls of its name: what strace's when= counts.
std::vector<std::pair<std::string, int>> system_calls(const Scene& scene, const std::vector<std::string>& args)
{
    std::vector<std::string> words = {"-o", scene.here / "trace", ZETO91_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    RunResult r = run_command(strace, words, scene.traced_options());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::pair<std::string, int>> calls;
    std::map<std::string, int> seen;
    std::ifstream trace(scene.here / "trace");
    for (std::string line; std::getline(trace, line);) {
        size_t paren = line.find('(');
        if (line.rfind("+++", 0) == 0 || line.rfind("---", 0) == 0 || paren == std::string::npos)
            continue;
        std::string call = line.substr(0, paren);
        if (call == "execve" || call == "exit_group")
            continue;
        calls.push_back({call, ++seen[call]});
    }
    return calls;
}

// The run killed by SIGKILL as it makes the call.
void kill_at(const Scene& scene, const std::vector<std::string>& args, const std::pair<std::string, int>& call)
{
    std::vector<std::string> words = {"-o", "/dev/null", "-e", "trace=" + call.first, "-e",
                                      "inject=" + call.first + ":signal=KILL:when=" + std::to_string(call.second),
                                      ZETO91_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    run_command(strace, words, scene.traced_options());
}

TEST(ExactlyOnce, AnAppendKilledAtAnySystemCallIsFinishedByTheNext)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    // The collection holds the same maxim already: a kept maxim may be kept twice.
    const std::string before = "old\r\n" + fixed_record;
    std::vector<std::pair<std::string, int>> calls;
    {
        Scene scene;
        write_file(scene.temporary(), parked);
        write_file(scene.collection(), before);
        calls = system_calls(scene, {"/A"});
    }
    ASSERT_GT(calls.size(), 10u);
    for (const auto& call : calls) {
        Scene scene;
        write_file(scene.temporary(), parked);
        write_file(scene.collection(), before);
        kill_at(scene, {"/A"}, call);
        std::string what = call.first + " #" + std::to_string(call.second);
        size_t kept = count_of(read_file(scene.collection()), fixed_record) - 1;
        EXPECT_TRUE(kept == 0 || kept == 1) << what << ": " << kept;
        EXPECT_TRUE(kept == 1 || !scene.parked_files().empty()) << what << ": lost";

        RunResult r = scene.run({"/A"});
        std::string collection = read_file(scene.collection());
        EXPECT_EQ(collection.substr(0, before.size()), before) << what;
        EXPECT_EQ(count_of(collection, fixed_record), 2u) << what << ": once, not twice, not lost";
        EXPECT_TRUE(scene.parked_files().empty()) << what << ": " << scene.parked_files()[0];
        if (kept == 0) {
            EXPECT_EQ(r.status, 0) << what;
        }
    }
}

TEST(ExactlyOnce, AppendsAtOnceKeepAMaximOnce)
{
    // Two appends at once to one collection, and to two; each round fresh.
    for (bool two_collections : {false, true}) {
        int doubled = 0, lost = 0;
        for (int round = 0; round < 100; round++) {
            Scene scene;
            write_file(scene.temporary(), parked);
            auto first = start_command(ZETO91_BINARY, {"/A"}, scene.options());
            auto second = start_command(
                ZETO91_BINARY, two_collections ? std::vector<std::string>{"/A", "/f" + scene.home / "OTHER.DAT"}
                                               : std::vector<std::string>{"/A"},
                scene.options());
            int statuses = finish_command(*first).status + finish_command(*second).status;
            size_t kept = count_of(file_exists(scene.collection()) ? read_file(scene.collection()) : "", fixed_record);
            if (two_collections && file_exists(scene.home / "OTHER.DAT"))
                kept += count_of(read_file(scene.home / "OTHER.DAT"), fixed_record);
            doubled += kept > 1;
            lost += kept == 0;
            EXPECT_EQ(statuses, 1) << "one finds nothing parked";
        }
        EXPECT_EQ(doubled, 0) << (two_collections ? "two collections" : "one collection");
        EXPECT_EQ(lost, 0);
    }
}

TEST(ExactlyOnce, AnAppendAmongRunsThatRecordKeepsItsMaximOnce)
{
    const std::string unique_record = "unique\r\n\r\n" + std::string(18, ' ') + cp932("――一つ") + "\r\n\r\n\r\n";
    for (int round = 0; round < 20; round++) {
        Scene scene;
        write_file(scene.temporary(), "\r\n" + unique_record);
        std::vector<std::unique_ptr<RunningCommand>> runs;
        for (int i = 0; i < 4; i++) {
            runs.push_back(start_command(ZETO91_BINARY, {"/a"}, scene.options()));
            runs.push_back(start_command(ZETO91_BINARY, {"/e", "/a"}, scene.options("xxxxq")));
        }
        runs.push_back(start_command(ZETO91_BINARY, {"/A"}, scene.options()));
        for (auto& run : runs)
            EXPECT_EQ(finish_command(*run).status, 0);
        std::string collection = read_file(scene.collection());
        EXPECT_EQ(count_of(collection, unique_record), 1u) << round;
        EXPECT_EQ(count_of(collection, fixed_record), 4u + 4u * 5u) << round;
        EXPECT_EQ(collection.size(), unique_record.size() + 24 * fixed_record.size()) << "nothing else";
    }
}

TEST(FileSafety, ADefaultRunKilledAnywhereLeavesAWholeRecordOrNone)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    // An earlier record, longer than the new one: rewritten in place, it
    // would leave its tail behind.
    const std::string old_record = "OLD.DAT\r\n" + std::string(3000, 'x') + "\r\n\r\n" + std::string(18, ' ') + "y\r\n\r\n\r\n";
    std::vector<std::pair<std::string, int>> calls;
    {
        Scene scene;
        write_file(scene.temporary(), old_record);
        calls = system_calls(scene, {});
    }
    for (const auto& call : calls) {
        Scene scene;
        write_file(scene.temporary(), old_record);
        kill_at(scene, {}, call);
        std::string what = call.first + " #" + std::to_string(call.second);
        std::string left = read_file(scene.temporary());
        EXPECT_TRUE(left == old_record || left == "" || left == parked) << what << ": " << left.substr(0, 80);
    }
}

TEST(FileSafety, PlantedFilesAreNeitherFollowedNorTaken)
{
    struct Row {
        const char* what;
        std::string plant;   // at the temporary file: "link", "fifo", "dir", "foreign", "writable"
        std::vector<std::string> args;
        int status;
        std::string out_start;
    };
    for (const Row& row : {
             Row{"a link, written", "link", {}, 0, cannot_create_temporary},
             Row{"a FIFO, written", "fifo", {}, 0, cannot_create_temporary},
             Row{"a directory, written", "dir", {}, 0, cannot_create_temporary},
             Row{"a link, appended", "link", {"/A"}, 1, cannot_open_temporary},
             Row{"a FIFO, appended", "fifo", {"/A"}, 1, cannot_open_temporary},
             Row{"another user's file, appended", "foreign", {"/A"}, 1, cannot_open_temporary},
             Row{"a file others may write, appended", "writable", {"/A"}, 1, cannot_open_temporary},
         }) {
        Scene scene;
        std::string victim = scene.here / "victim";
        write_file(victim, "mine\n");
        chmod(victim.c_str(), 0600);
        int planted = 0;
        if (row.plant == "link")
            planted = symlink(victim.c_str(), scene.temporary().c_str());
        if (row.plant == "fifo")
            planted = mkfifo(scene.temporary().c_str(), 0666);
        if (row.plant == "dir")
            planted = mkdir(scene.temporary().c_str(), 0755);
        ASSERT_EQ(planted, 0) << row.what;
        if (row.plant == "foreign" || row.plant == "writable") {
            write_file(scene.temporary(), victim + "\r\n" + fixed_record);
            if (row.plant == "foreign" && getuid() != 0) {
                ADD_FAILURE() << "another user's file needs root to make";
                continue;
            }
            ASSERT_EQ(row.plant == "foreign" ? chown(scene.temporary().c_str(), 65534, 65534)
                                             : chmod(scene.temporary().c_str(), 0666),
                      0);
        }
        RunResult r = scene.run(row.args);
        EXPECT_EQ(r.status, row.status) << row.what;
        EXPECT_EQ(r.out.substr(0, row.out_start.size()), row.out_start) << row.what;
        EXPECT_EQ(read_file(victim), "mine\n") << row.what;
        EXPECT_FALSE(file_exists(scene.collection())) << row.what;
    }
}

TEST(FileSafety, OddFilesInTheCollectionsPlace)
{
    struct Row {
        const char* what;
        std::vector<std::string> args;   // @ is the FIFO, % the parked file
        std::string keys;
        int status;
        std::string message;   // the end of the output
    };
    for (const Row& row : {
             Row{"/a into a FIFO", {"/a", "/f@"}, "", 1, collection_not_opened},
             Row{"/e into a FIFO", {"/e", "/f@"}, "q", 1, collection_not_opened},
             Row{"/A into a FIFO", {"/A", "/f@"}, "", 1, cannot_open_target},
             Row{"/A into the parked file itself", {"/A", "/f%"}, "", 1, cannot_write_target},
             Row{"/A into a link to the parked file", {"/A", "/flink"}, "", 1, cannot_write_target},
             Row{"/A into a hard link to the parked file", {"/A", "/fhard"}, "", 1, cannot_write_target},
             Row{"/A into /dev/null", {"/A", "/f/dev/null"}, "", 0, cp932(" 。それは魂の故郷。\n")},
         }) {
        Scene scene;
        ASSERT_EQ(mkfifo((scene.here / "fifo").c_str(), 0600), 0);
        write_file(scene.temporary(), parked);
        ASSERT_EQ(symlink(scene.temporary().c_str(), (scene.here / "link").c_str()), 0);
        ASSERT_EQ(link(scene.temporary().c_str(), (scene.here / "hard").c_str()), 0);
        std::vector<std::string> args = row.args;
        for (std::string& a : args) {
            if (a == "/f@")
                a = "/f" + scene.here / "fifo";
            if (a == "/f%")
                a = "/f" + scene.temporary();
        }
        RunResult r = scene.run(args, row.keys);
        EXPECT_EQ(r.status, row.status) << row.what;
        ASSERT_GE(r.out.size(), row.message.size()) << row.what;
        EXPECT_EQ(r.out.substr(r.out.size() - row.message.size()), row.message) << row.what;
        if (row.status != 0) {
            EXPECT_EQ(read_file(scene.temporary()), parked) << row.what << ": the maxim is kept";
        }
    }
}

TEST(FileSafety, TheDictionaryAndTheParkedFileAreReadWithinBounds)
{
    struct Row {
        const char* what;
        std::string dictionary;   // a path to link to, or the text
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    std::string huge = fixed_dictionary() + std::string(17 << 20, '#');
    for (const Row& row : {
             Row{"/dev/zero as the dictionary", "/dev/zero", {"/n"}, 1, not_found},
             Row{"a FIFO as the dictionary", "fifo", {"/n"}, 1, not_found},
             Row{"a dictionary of 17 MiB", huge, {"/n"}, 1, faulty},
         }) {
        Scene scene;
        unlink((scene.here / "ZETO91.DIC").c_str());
        if (row.dictionary == "fifo") {
            ASSERT_EQ(mkfifo((scene.here / "ZETO91.DIC").c_str(), 0600), 0);
        } else if (row.dictionary[0] == '/') {
            ASSERT_EQ(symlink(row.dictionary.c_str(), (scene.here / "ZETO91.DIC").c_str()), 0);
        } else {
            write_file(scene.here / "ZETO91.DIC", row.dictionary);
        }
        RunResult r = scene.run(row.args);
        EXPECT_EQ(r.status, row.status) << row.what;
        EXPECT_EQ(r.out, row.message) << row.what;
    }

    // A parked file far larger than one write: copied whole, in chunks.
    Scene scene;
    std::string big(3 << 20, 'b');
    write_file(scene.temporary(), "\r\n" + big + "\r\n");
    EXPECT_EQ(scene.run({"/A"}).status, 0);
    EXPECT_EQ(read_file(scene.collection()), big + "\r\n");
}

TEST(FileSafety, CreatedFilesTakeTheUmask)
{
    for (mode_t mask : {mode_t(077), mode_t(022), mode_t(002)}) {
        Scene scene;
        mode_t old = umask(mask);
        EXPECT_EQ(scene.run({}).status, 0);
        EXPECT_EQ(scene.run({"/A"}).status, 0);
        EXPECT_EQ(scene.run({}).status, 0);
        umask(old);
        struct stat parked_st, collection_st;
        ASSERT_EQ(stat(scene.temporary().c_str(), &parked_st), 0);
        ASSERT_EQ(stat(scene.collection().c_str(), &collection_st), 0);
        EXPECT_EQ(collection_st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
        // Never writable by others, or append mode would refuse it.
        EXPECT_EQ(parked_st.st_mode & 0777, 0644 & ~mask) << std::oct << mask;
    }
}

TEST(FileSafety, ClosedStandardDescriptorsAreNotTakenByFiles)
{
    Scene scene;
    RunResult r = run_command("/bin/sh", {"-c", std::string("exec ") + ZETO91_BINARY + " /a <&- >&-"}, scene.options());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(scene.collection()), fixed_record) << "the screen is not in the collection";
}

TEST(FileSafety, ACollectionCutShortGetsItsNextRecordOnANewLine)
{
    struct Row {
        const char* what;
        std::string before;
        std::string between;
    };
    for (const Row& row : {Row{"ends mid-line", "half a rec", "\r\n"}, Row{"ends with CR", "line\r", "\n"},
                           Row{"ends with a line", "a note\r\n", ""}, Row{"empty", "", ""}}) {
        Scene scene;
        write_file(scene.collection(), row.before);
        EXPECT_EQ(scene.run({"/a"}).status, 0);
        EXPECT_EQ(read_file(scene.collection()), row.before + row.between + fixed_record) << row.what;
    }
}

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

TEST(FileSafety, MemoryThatRunsOutIsReportedNotACrash)
{
    if (address_sanitizer)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    // A 15 MiB dictionary under a 12 MiB address space limit: its buffer,
    // which holds every entry, cannot be had.
    Scene scene;
    write_file(scene.here / "ZETO91.DIC", fixed_dictionary() + std::string(15 << 20, '#'));
    RunResult r = run_command("/bin/sh", {"-c", std::string("ulimit -v 12000; exec ") + ZETO91_BINARY + " /n"},
                              scene.options());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, cp932("「ZETO91.DIC」でメモリが足りなくなりました。\n"));
}

}  // namespace
