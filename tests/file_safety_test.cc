// The collection's files under killed runs, runs at once and hostile
// directories: a kept maxim lands exactly once, no file is torn, and no
// file is followed or taken that should not be.

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_support.h"

namespace {

const char* const strace = strace_program;
const std::string parked = "\r\n" + fixed_record;

// The system calls of a run without failures, each with its number among
// the calls of its name: what strace's when= counts.  They start at the
// first call that names one of the program's files: a kill before it
// leaves nothing to look at, and a sanitizer's start-up makes five times
// the calls of the run itself.
std::vector<std::pair<std::string, int>> system_calls(const Scene& scene, const std::vector<std::string>& args)
{
    RunResult r =
        run_command(strace, strace_words({.path = scene.here / "trace"}, ZETO91_BINARY, args), scene.traced_options());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::pair<std::string, int>> calls;
    for (const TracedCall& call : read_trace(scene.here / "trace")) {
        if (calls.empty() && call.line.find("ZETO91") == std::string::npos)
            continue;
        if (call.name != "exit_group")
            calls.push_back({call.name, call.nth});
    }
    return calls;
}

// The run killed by SIGKILL as it makes the call.
void kill_at(const Scene& scene, const std::vector<std::string>& args, const std::pair<std::string, int>& call)
{
    std::string kill = call.first + ":signal=KILL:when=" + std::to_string(call.second);
    run_command(strace, strace_words({.calls = call.first, .injections = {kill}}, ZETO91_BINARY, args),
                scene.traced_options());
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

// A claim left in each of the ways a run can leave one, and the append that
// finishes it killed at each of its system calls: the next one finishes it,
// and the maxim stands in the collection once, whole.
TEST(ExactlyOnce, AnAppendFinishingAClaimKilledAnywhereIsFinishedByTheNext)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    const std::string kept = record_with("kept");
    struct Row {
        const char* what;
        std::string after;   // appended to the collection once the claim is left
    };
    for (const Row& row : {
             Row{"claimed, nothing written", ""},
             Row{"claimed, a record appended after it by another run", fixed_record},
             Row{"claimed, its first part written", kept.substr(0, 20)},
         }) {
        auto leave_claim = [&](const Scene& scene) {
            write_file(scene.collection(), "old\r\n");
            write_file(scene.temporary(), "\r\n" + kept);
            kill_at(scene, {"/A"}, {"write", 1});
            write_file(scene.collection(), "old\r\n" + row.after);
        };
        std::vector<std::pair<std::string, int>> calls;
        {
            Scene scene;
            leave_claim(scene);
            ASSERT_EQ(scene.parked_files().size(), 1u) << row.what;
            calls = system_calls(scene, {"/A"});
        }
        ASSERT_GT(calls.size(), 10u);
        for (const auto& call : calls) {
            Scene scene;
            leave_claim(scene);
            kill_at(scene, {"/A"}, call);
            scene.run({"/A"});
            std::string what = std::string(row.what) + ", killed at " + call.first + " #" + std::to_string(call.second);
            // A first part that does not end at a page boundary is no write
            // cut short: the record goes after it, on a line of its own.
            std::string line_end = row.after.empty() || row.after.back() == '\n' ? ""
                                   : row.after.back() == '\r'                     ? "\n"
                                                                                  : "\r\n";
            EXPECT_EQ(read_file(scene.collection()), "old\r\n" + row.after + line_end + kept) << what;
            EXPECT_TRUE(scene.parked_files().empty()) << what;
        }
    }
}

// A kept maxim is on the disk before the run goes on: the collection is
// synced after each record kept, once its lock has gone, and so is the
// directory of a collection made for it; append mode also syncs the
// directory after the rename that claims the parked maxim, before it
// appends, so that a power cut cannot leave the maxim both appended and
// parked.
TEST(ExactlyOnce, KeptMaximsAreSyncedBeforeTheRunGoesOn)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
        bool collection_there;
        // In this order in the trace, once for each maxim kept; C is the
        // collection's descriptor, D the directory's.
        std::vector<std::string> steps;
        int kept;
        int directory_syncs;
    };
    const std::vector<std::string> appended = {"write(C, ", "flock(C, LOCK_UN)", "fsync(C)"};
    const std::vector<std::string> claimed = {"renameat2(", "fsync(D)", "write(C, ", "fsync(C)"};
    auto then = [](std::vector<std::string> steps, std::vector<std::string> more) {
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    for (const Row& row : {
             Row{"/a", {"/a"}, "", true, appended, 1, 0},
             Row{"/a making the collection", {"/a"}, "", false, then(appended, {"fsync(D)"}), 1, 1},
             Row{"a in endless mode", {"/e"}, "xaaq", true, appended, 2, 0},
             Row{"a in endless mode, making the collection", {"/e"}, "xaaq", false, appended, 2, 1},
             Row{"/e /a", {"/e", "/a"}, "xq", true, appended, 2, 0},
             Row{"/A", {"/A"}, "", true, then(claimed, {"write(1, "}), 1, 1},
             Row{"/A making the collection", {"/A"}, "", false, then(claimed, {"fsync(D)", "write(1, "}), 1, 2},
         }) {
        Scene scene;
        write_file(scene.temporary(), parked);
        if (row.collection_there)
            write_file(scene.collection(), "");
        RunOptions options = scene.traced_options();
        options.input = row.keys;
        Trace trace = {.path = scene.here / "trace", .calls = "openat,flock,write,fsync,renameat2"};
        ASSERT_EQ(run_command(strace, strace_words(trace, ZETO91_BINARY, row.args), options).status, 0) << row.what;
        std::string collection_fd = "?", directory_fd = "?";
        std::set<std::string> directories;
        int found = 0, directory_syncs = 0;
        size_t step = 0;
        for (const TracedCall& call : read_trace(scene.here / "trace")) {
            size_t result = call.line.rfind(") = ");
            if (call.name == "openat" && result != std::string::npos) {
                std::string fd = call.line.substr(result + 4);
                if (call.line.find("ZETO91.DAT\"") != std::string::npos)
                    collection_fd = fd;
                directories.erase(fd);
                if (call.line.find("O_DIRECTORY") != std::string::npos) {
                    directory_fd = fd;
                    directories.insert(fd);
                }
                continue;
            }
            if (call.name == "fsync" && directories.count(call.line.substr(6, call.line.find(')') - 6)))
                directory_syncs++;
            std::string expected = row.steps[step];
            for (auto [letter, fd] : {std::pair{'C', collection_fd}, std::pair{'D', directory_fd}})
                if (size_t at = expected.find(letter); at != std::string::npos)
                    expected.replace(at, 1, fd);
            if (call.line.rfind(expected, 0) != 0)
                continue;
            if (++step == row.steps.size()) {
                found++;
                step = 0;
            }
        }
        EXPECT_EQ(found, row.kept) << row.what << ":\n" << read_file(scene.here / "trace");
        EXPECT_EQ(directory_syncs, row.directory_syncs) << row.what << ":\n" << read_file(scene.here / "trace");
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
        std::string plant;   // at the temporary file: "link", "fifo", "dir", "writable"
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
        if (row.plant == "writable") {
            write_file(scene.temporary(), victim + "\r\n" + fixed_record);
            ASSERT_EQ(chmod(scene.temporary().c_str(), 0666), 0);
        }
        RunResult r = scene.run(row.args);
        EXPECT_EQ(r.status, row.status) << row.what;
        EXPECT_EQ(r.out.substr(0, row.out_start.size()), row.out_start) << row.what;
        EXPECT_EQ(read_file(victim), "mine\n") << row.what;
        EXPECT_FALSE(file_exists(scene.collection())) << row.what;
    }
}

TEST(FileSafety, AParkedFileOfAnotherUserIsNotTaken)
{
    if (getuid() != 0)
        GTEST_SKIP() << "another user's file needs root to make";
    Scene scene;
    std::string victim = scene.here / "victim";
    write_file(victim, "mine\n");
    chmod(victim.c_str(), 0600);
    write_file(scene.temporary(), victim + "\r\n" + fixed_record);
    ASSERT_EQ(chown(scene.temporary().c_str(), 65534, 65534), 0);
    RunResult r = scene.run({"/A"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, cannot_open_temporary);
    EXPECT_EQ(read_file(victim), "mine\n");
    EXPECT_FALSE(file_exists(scene.collection()));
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
             Row{"/A with a hard link to the parked file", {"/A", "/fhard"}, "", 1, cannot_open_temporary},
             Row{"/A into /dev/null", {"/A", "/f/dev/null"}, "", 0, cp932(" 。それは魂の故郷。\n")},
         }) {
        Scene scene;
        ASSERT_EQ(mkfifo((scene.here / "fifo").c_str(), 0600), 0);
        write_file(scene.temporary(), parked);
        ASSERT_EQ(symlink(scene.temporary().c_str(), (scene.here / "link").c_str()), 0);
        // A parked file with a second name is no longer the program's alone.
        if (row.args[1] == "/fhard") {
            ASSERT_EQ(link(scene.temporary().c_str(), (scene.here / "hard").c_str()), 0);
        }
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
        // The parked maxim is the user's alone.
        EXPECT_EQ(parked_st.st_mode & 0777, 0600u) << std::oct << mask;
    }
}

TEST(FileSafety, AParkedFileAnEarlierVersionLeftOpenToReadIsNotPassedOn)
{
    Scene scene;
    write_file(scene.temporary(), parked);
    ASSERT_EQ(chmod(scene.temporary().c_str(), 0644), 0);
    for (int run = 0; run < 3; run++) {
        ASSERT_EQ(scene.run({}).status, 0);
        struct stat st;
        ASSERT_EQ(stat(scene.temporary().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "run " << run;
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

// Where a static C hello runs, so does every kind of run: in an address
// space of 1200 KiB, and on a stack of 12 KiB whose room the environment
// has used up, with the address space not randomised, so that the hello has
// just what it needs (and the program may take 4 KiB more).
TEST(FileSafety, RunsFitWhereAHelloFits)
{
    if (address_sanitizer)
        GTEST_SKIP() << "AddressSanitizer needs more address space and stack than the limits leave";
#ifndef ZETO91_BUILT_AS_SHIPPED
    GTEST_SKIP() << "the limits are the shipped build's; this one is unoptimised or linked otherwise";
#endif
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
    };
    const std::vector<Case> cases = {
        {"a default run", {}, 0},     {"/n", {"/n"}, 0},     {"/A", {"/A"}, 0},
        {"/h", {"/h"}, 0},            {"/x", {"/x"}, 1},     {"no dictionary", {"none.dic"}, 1},
        {"endless mode", {"/e", "/n"}, 0},
    };
    auto run = [](const Scene& scene, const std::string& limit, const std::string& program,
                  const std::vector<std::string>& args, size_t pad) {
        RunOptions options = scene.options("xq");
        options.env.push_back({"PAD", std::string(pad, 'p')});
        std::vector<std::string> words = {"-R", "/bin/sh", "-c", "ulimit " + limit + "; exec \"$0\" \"$@\"", program};
        words.insert(words.end(), args.begin(), args.end());
        return run_command("/usr/bin/setarch", words, options);
    };
    Scene scene;
    ASSERT_EQ(run(scene, "-s 12", ZETO91_HELLO, {}, 0).out, "hello\n");
    size_t fits = 0, fails = 16384;
    while (fails - fits > 64) {
        size_t pad = (fits + fails) / 2;
        (run(scene, "-s 12", ZETO91_HELLO, {}, pad).status == 0 ? fits : fails) = pad;
    }
    ASSERT_GE(fits, 4096u) << "the environment leaves the hello room to spare";
    for (const char* limit : {"-v 1200", "-s 12"}) {
        for (const Case& c : cases) {
            if (c.args == std::vector<std::string>{"/A"})
                scene.run({});
            RunResult r = run(scene, limit, ZETO91_BINARY, c.args, limit[1] == 's' ? fits - 4096 : 0);
            EXPECT_EQ(r.status, c.status) << "ulimit " << limit << ", " << c.what << ": " << r.out;
        }
    }
}

}  // namespace

// ---- The parked maxim under runs that meet, killed runs and other users

namespace {


// The program under strace, with its faults, delays or signals, traced
// into trace when it is named.
std::unique_ptr<RunningCommand> start_traced(const Scene& scene, const std::vector<std::string>& injections,
                                             const std::vector<std::string>& args, const std::string& trace = "",
                                             const std::string& keys = "")
{
    Trace traced = {.path = trace,
                    .calls = "flock,rename,renameat,renameat2,pread64,pwrite64,write,unlink",
                    .injections = injections,
                    .timed = true};
    RunOptions options = scene.traced_options();
    options.input = keys;
    return start_command(strace, strace_words(traced, ZETO91_BINARY, args), options);
}

RunResult run_traced(const Scene& scene, const std::vector<std::string>& injections,
                     const std::vector<std::string>& args)
{
    return finish_command(*start_traced(scene, injections, args));
}

void pause_ms(int ms)
{
    usleep(static_cast<useconds_t>(ms) * 1000);
}

// When each of a run's renames took effect, by the clock strace shows at
// their start and the delay, in seconds, that strace put before them.
std::vector<double> renames_done(const std::string& trace, double delay)
{
    std::vector<double> times;
    for (const TracedCall& call : read_trace(trace))
        if (call.name.rfind("rename", 0) == 0 && call.line.find(") = 0") != std::string::npos)
            times.push_back(call.at + (call.delayed ? delay : 0));
    return times;
}

// The number among the calls of its name (what strace's when= counts) of
// the call named last in steps, found after the calls before it in turn,
// in a trace of the run without faults; 0 when they are not there.
int nth_after(const std::vector<TracedCall>& trace, const std::vector<std::string>& steps)
{
    size_t step = 0;
    for (const TracedCall& call : trace) {
        if (call.line.find(steps[step]) == std::string::npos)
            continue;
        if (++step == steps.size())
            return call.nth;
    }
    return 0;
}

// A run that waits for locks a tenth of a second at most, not the users'
// two seconds.
RunOptions short_lock_wait(const Scene& scene, const std::string& keys)
{
    RunOptions options = scene.options(keys);
    options.env.push_back({"ZETO91_LOCK_WAIT_MS", "100"});
    return options;
}

TEST(ParkedFile, RunsThatMeetAtTheSpareNeitherHangNorTear)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    Scene scene;
    ASSERT_EQ(scene.run({}).status, 0);
    ASSERT_EQ(scene.run({}).status, 0) << "a spare for the next";
    // The first run is held before it exchanges the spare in; the second
    // opens the same spare meanwhile and is held before it locks anything.
    auto first = start_traced(scene, {"renameat2:delay_enter=1000000"}, {}, scene.here / "first.trace");
    pause_ms(300);
    auto second = start_traced(scene, {"flock:delay_enter=2000000:when=1"}, {}, scene.here / "second.trace");
    EXPECT_EQ(finish_command(*first).status, 0);
    EXPECT_EQ(finish_command(*second).status, 0);
    // The interleaving happened: the second run asked for the lock while
    // the first was held before its exchange, holding it, and exchanged
    // its own spare in after the first.
    std::vector<TracedCall> first_calls = read_trace(scene.here / "first.trace");
    std::vector<TracedCall> second_calls = read_trace(scene.here / "second.trace");
    auto first_of = [](const std::vector<TracedCall>& calls, const std::string& name) {
        auto call = std::find_if(calls.begin(), calls.end(), [&](const TracedCall& c) { return c.name == name; });
        return call == calls.end() ? -1.0 : call->at;
    };
    double first_exchange = first_of(first_calls, "renameat2");
    double second_lock = first_of(second_calls, "flock");
    ASSERT_GT(first_exchange, 0) << read_file(scene.here / "first.trace");
    ASSERT_GT(second_lock, 0) << read_file(scene.here / "second.trace");
    EXPECT_GT(second_lock, first_exchange) << "the second asks for the lock while the first is held";
    EXPECT_LT(second_lock, first_exchange + 1.0) << "the second asks for the lock while the first is held";
    std::vector<double> first_done = renames_done(scene.here / "first.trace", 1.0);
    std::vector<double> second_done = renames_done(scene.here / "second.trace", 0);
    ASSERT_EQ(first_done.size(), 1u);
    ASSERT_EQ(second_done.size(), 1u);
    EXPECT_LT(first_done[0], second_done[0]) << "exchanged in the order they locked";
    EXPECT_EQ(read_file(scene.temporary()), parked);
    EXPECT_TRUE(scene.parked_files() == std::vector<std::string>{"$$ZETO91.TMP"});
}

TEST(ParkedFile, AnAppendAmongRunsThatParkKeepsWhatWasParkedLast)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    Scene scene;
    write_file(scene.here / "ONE.DIC", dictionary_with("one"));
    write_file(scene.here / "TWO.DIC", dictionary_with("two"));
    ASSERT_EQ(scene.run({"ONE.DIC"}).status, 0);
    ASSERT_EQ(read_file(scene.temporary()), "\r\n" + record_with("one"));
    ASSERT_EQ(scene.run({"TWO.DIC"}).status, 0);
    write_file(scene.temporary(), "\r\n" + record_with("old"));
    // The first run is held as it would take the lock to park its maxim,
    // until the others are done; the second parks its maxim meanwhile, and
    // the append takes it, held before its rename.
    auto first = start_traced(scene, {"flock:delay_enter=3000000:when=2"}, {"ONE.DIC"}, scene.here / "one.trace");
    pause_ms(300);
    auto second = start_traced(scene, {}, {"TWO.DIC"}, scene.here / "two.trace");
    pause_ms(300);
    auto append = start_traced(scene, {"rename:delay_enter=2000000:when=1", "renameat2:delay_enter=2000000:when=1"},
                               {"/A"}, scene.here / "append.trace");
    EXPECT_EQ(finish_command(*first).status, 0);
    EXPECT_EQ(finish_command(*second).status, 0);
    EXPECT_EQ(finish_command(*append).status, 0);

    // What must be where, by the order in which the renames took effect:
    // each run that parks replaces the parked maxim, the append moves it.
    struct Event {
        double at;
        std::string record;   // empty for the append
    };
    std::vector<Event> events;
    for (const auto& [trace, record] : {std::pair<std::string, std::string>{"one.trace", record_with("one")},
                                        {"two.trace", record_with("two")}, {"append.trace", ""}}) {
        std::vector<double> times = renames_done(scene.here / trace, 2.0);
        ASSERT_FALSE(times.empty()) << trace << ": " << read_file(scene.here / trace);
        events.push_back({record.empty() ? times.front() : times.back(), record});
    }
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    std::string parked_now = record_with("old"), appended;
    for (const Event& e : events) {
        if (e.record.empty())
            appended = std::exchange(parked_now, "");
        else
            parked_now = e.record;
    }
    EXPECT_EQ(read_file(scene.collection()), appended);
    EXPECT_EQ(file_exists(scene.temporary()) ? read_file(scene.temporary()) : "", parked_now.empty() ? "" : "\r\n" + parked_now);
}

// A device cannot be read back to judge a claim: the maxim goes to it
// straight from the temporary file, which another append cannot take
// meanwhile, so a slow device gets it once.
TEST(ParkedFile, ADeviceGetsTheMaximOnceWhileItsWriteIsSlow)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    Scene scene;
    write_file(scene.temporary(), parked);
    auto slow = start_traced(scene, {"write:delay_enter=1000000:when=1"}, {"/A", "/f/dev/null"}, scene.here / "slow");
    pause_ms(300);
    auto second = start_traced(scene, {}, {"/A", "/f/dev/null"}, scene.here / "second");
    RunResult slow_result = finish_command(*slow);
    RunResult second_result = finish_command(*second);
    EXPECT_EQ(slow_result.status + second_result.status, 1) << "one finds nothing parked";
    size_t writes = 0;
    const std::string size = ", " + std::to_string(fixed_record.size()) + ") = ";
    for (const char* trace : {"slow", "second"})
        for (const TracedCall& call : read_trace(scene.here / trace))
            writes += call.name == "write" && call.line.rfind("write(1,", 0) != 0 &&
                      call.line.find(size) != std::string::npos;
    EXPECT_EQ(writes, 1u) << read_file(scene.here / "slow") << read_file(scene.here / "second");
    EXPECT_TRUE(scene.parked_files().empty());
}

// The temporary file's lock is held only from writing the spare to the
// exchange: a run slow to read its dictionary keeps no append and no
// other run from parking waiting.
TEST(ParkedFile, ASlowRunHoldsNobodyUp)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    Scene scene;
    write_file(scene.here / "ONE.DIC", dictionary_with("one"));
    int nth;
    {
        Scene clean;
        write_file(clean.here / "ONE.DIC", dictionary_with("one"));
        run_command(strace, strace_words({.path = clean.here / "trace"}, ZETO91_BINARY, {"ONE.DIC"}),
                    clean.traced_options());
        nth = nth_after(read_trace(clean.here / "trace"), {"ONE.DIC", "read("});
    }
    ASSERT_GT(nth, 0);
    write_file(scene.temporary(), "\r\n" + record_with("old"));
    chmod(scene.temporary().c_str(), 0600);
    auto slow = start_command(
        strace, strace_words({.injections = {"read:delay_enter=3000000:when=" + std::to_string(nth)}}, ZETO91_BINARY,
                             {"ONE.DIC"}),
        scene.traced_options());
    pause_ms(300);
    RunResult append = zeto({"/A"}, short_lock_wait(scene, ""));
    EXPECT_EQ(append.status, 0) << "not held up by the slow run";
    EXPECT_EQ(read_file(scene.collection()), record_with("old"));
    RunResult other = zeto({}, short_lock_wait(scene, ""));
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.out, fixed_screen) << "parked, not held up";
    EXPECT_EQ(read_file(scene.temporary()), parked);
    EXPECT_EQ(finish_command(*slow).status, 0);
    EXPECT_EQ(read_file(scene.temporary()), "\r\n" + record_with("one")) << "parked last";
}

TEST(ParkedFile, ClaimsOnTwoCollectionsOfOneSizeStayApart)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    Scene scene;
    std::string other = scene.home / "OTHER.DAT";
    write_file(scene.collection(), "");
    write_file(other, "");
    // Each append killed once it has claimed its maxim.
    write_file(scene.temporary(), "\r\n" + record_with("one"));
    run_traced(scene, {"write:signal=KILL:when=1"}, {"/A"});
    write_file(scene.temporary(), "\r\n" + record_with("two"));
    run_traced(scene, {"write:signal=KILL:when=1"}, {"/A", "/f" + other});
    EXPECT_EQ(scene.parked_files().size(), 2u);
    scene.run({"/A"});
    scene.run({"/A", "/f" + other});
    EXPECT_EQ(read_file(scene.collection()), record_with("one"));
    EXPECT_EQ(read_file(other), record_with("two"));
    EXPECT_TRUE(scene.parked_files().empty());
}

// A claim names its collection by path and is judged by what the file
// of that name holds now: a collection edited, rotated, restored or
// deleted while a claim is open gets its maxim once.
TEST(ParkedFile, AClaimFollowsItsCollectionsName)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    const std::string before = "old\r\n";
    struct Row {
        const char* what;
        const char* killed_at;   // of the append that leaves the claim
        std::string change;      // a shell command in the collection's directory
        std::string after;       // the collection once the next append is done
    };
    for (const Row& row : {
             Row{"edited in place, the record written", "unlink", "sed -i s/old/OLD/ ZETO91.DAT",
                 "OLD\r\n" + fixed_record},
             Row{"rewritten the same, the record written", "unlink", "cp -p ZETO91.DAT x && mv x ZETO91.DAT",
                 before + fixed_record},
             Row{"rotated, nothing written", "write", "mv ZETO91.DAT ZETO91.OLD", fixed_record},
             Row{"restored from a copy, nothing written", "write", "cp -a ZETO91.DAT x && rm ZETO91.DAT && mv x ZETO91.DAT",
                 before + fixed_record},
             Row{"deleted, nothing written", "write", "rm ZETO91.DAT", fixed_record},
         }) {
        Scene scene;
        write_file(scene.collection(), before);
        write_file(scene.temporary(), parked);
        run_traced(scene, {std::string(row.killed_at) + ":signal=KILL:when=1"}, {"/A"});
        ASSERT_EQ(scene.parked_files().size(), 1u) << row.what;
        RunOptions in_home = scene.options();
        in_home.cwd = scene.home.path;
        ASSERT_EQ(run_command("/bin/sh", {"-c", row.change}, in_home).status, 0) << row.what;
        RunResult r = scene.run({"/A"});
        // Found done, a claim moves nothing, and with nothing parked the run says so.
        EXPECT_EQ(r.status, std::string(row.killed_at) == "write" ? 0 : 1) << row.what << ": " << r.out;
        EXPECT_EQ(read_file(scene.collection()), row.after) << row.what;
        EXPECT_TRUE(scene.parked_files().empty()) << row.what;
    }
}

// The collection's filesystem mounted anew, as a remount or a move to
// another disk does: its device changes, and the claim still finds it.
TEST(ParkedFile, AClaimFollowsItsCollectionToAnotherFilesystem)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    if (getuid() != 0)
        GTEST_SKIP() << "mounting a filesystem needs root";
    Scene scene;
    std::string disk = scene.here / "disk";
    std::string hold = scene.here / "hold";
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(hold.c_str(), 0755), 0);
    // Whatever ends the test, nothing stays mounted.
    struct Unmount {
        std::vector<std::string> dirs;
        ~Unmount()
        {
            for (const std::string& dir : dirs)
                umount2(dir.c_str(), MNT_DETACH);
        }
    } unmount{{disk, hold}};
    RunOptions options = scene.options();
    if (run_command("/bin/mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", disk}, options).status != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    std::string collection = disk + "/MINE.DAT";
    write_file(collection, "old\r\n");
    write_file(scene.temporary(), collection + "\r\n" + fixed_record);
    chmod(scene.temporary().c_str(), 0600);
    run_traced(scene, {"write:signal=KILL:when=1"}, {"/A"});
    EXPECT_EQ(scene.parked_files().size(), 1u);
    struct stat first;
    ASSERT_EQ(stat(collection.c_str(), &first), 0);
    // The same files on a filesystem of its own, mounted where the first was.
    // Another mount takes the first one's device number meanwhile.
    std::string saved = read_file(collection);
    EXPECT_EQ(run_command("/bin/umount", {disk}, options).status, 0);
    ASSERT_EQ(run_command("/bin/mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", hold}, options).status, 0);
    ASSERT_EQ(run_command("/bin/mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", disk}, options).status, 0);
    write_file(collection, saved);
    struct stat second;
    ASSERT_EQ(stat(collection.c_str(), &second), 0);
    EXPECT_NE(first.st_dev, second.st_dev) << "another filesystem";
    RunResult r = scene.run({"/A", "/f" + collection});
    std::string after = read_file(collection);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(after, "old\r\n" + fixed_record);
    EXPECT_TRUE(scene.parked_files().empty());
}

TEST(ParkedFile, AClaimIsFinishedOnlyIntoTheCollectionItNames)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    Scene scene;
    std::string other = scene.home / "X.DAT";
    write_file(scene.temporary(), parked);
    // Killed after it appended, before it removed its claim.
    run_traced(scene, {"unlink:signal=KILL:when=1"}, {"/A", "/f" + other});
    ASSERT_EQ(read_file(other), fixed_record);
    EXPECT_EQ(scene.run({"/A"}).out, cannot_open_temporary) << "nothing parked for the default collection";
    EXPECT_FALSE(file_exists(scene.collection()) && count_of(read_file(scene.collection()), fixed_record) > 0);
    EXPECT_EQ(scene.parked_files().size(), 1u) << "the claim waits for its collection";
    scene.run({"/A", "/f" + other});
    EXPECT_EQ(read_file(other), fixed_record) << "found done, not added again";
    EXPECT_TRUE(scene.parked_files().empty());
}

// A failed stat, read or directory read is a failure of the run with the
// file's own message: nothing is written on a size or an end that was not
// read, nothing cut back, and nothing parked or claimed is passed over.
TEST(ParkedFile, NothingIsJudgedOnAFigureThatWasNotRead)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    const std::string before = std::string(106, 'o') + "\r\n\r\n\r\n";   // 111 bytes
    struct Row {
        const char* what;
        bool claim_done;                  // a claim left, its record appended already, and a maxim parked since
        std::string collection;           // before the failing run
        std::vector<std::string> args;
        std::vector<std::string> steps;   // to the call that fails, in a clean run
        std::string fault;                // what it gets
        std::string also;                 // another injection, or ""
        std::string message;
        std::string after;                // the collection after the next clean run
    };
    const std::string dat = "ZETO91.DAT\"";
    for (const Row& row : {
             Row{"/A finishing a claim done, its size not read", true, before, {"/A"},
                 {dat, "flock(", "newfstatat("}, "error=EIO", "", cannot_write_target,
                 before + fixed_record + record_with("new")},
             Row{"the same, and the write fails too", true, before, {"/A"},
                 {dat, "flock(", "newfstatat("}, "error=EIO", "write:error=ENOSPC", cannot_write_target,
                 before + fixed_record + record_with("new")},
             Row{"/a finishing a claim done, what it holds not read", true, before, {"/a"},
                 {dat, "flock(", "flock(", "pread64("}, "error=EIO", "", collection_not_written,
                 before + fixed_record + fixed_record},
             Row{"/a, its size not read and the write failing", false, before, {"/a"},
                 {dat, "flock(", "newfstatat("}, "error=EIO", "write:error=ENOSPC", collection_not_written,
                 before + fixed_record},
             Row{"/a, the end of a partial line not read", false, "half", {"/a"},
                 {dat, "flock(", "pread64("}, "error=EIO", "", collection_not_written,
                 "half\r\n" + fixed_record},
             Row{"/A, the claims not listed", true, before, {"/A"},
                 {"O_DIRECTORY", "getdents64("}, "error=EIO", "", cannot_open_temporary,
                 before + fixed_record + record_with("new")},
         }) {
        auto prepare = [&](const Scene& scene) {
            write_file(scene.collection(), row.collection);
            write_file(scene.temporary(), parked);
            if (row.claim_done) {
                // Killed after it appended, before it removed its claim.
                run_traced(scene, {"unlink:signal=KILL:when=1"}, {"/A"});
                ASSERT_EQ(read_file(scene.collection()), row.collection + fixed_record);
                ASSERT_EQ(scene.parked_files().size(), 1u);
                // And another maxim parked since.
                write_file(scene.temporary(), "\r\n" + record_with("new"));
                chmod(scene.temporary().c_str(), 0600);
            }
        };
        int nth;
        std::string call = row.steps.back().substr(0, row.steps.back().size() - 1);
        {
            Scene scene;
            prepare(scene);
            std::string collection = read_file(scene.collection());
            run_command(strace, strace_words({.path = scene.here / "trace"}, ZETO91_BINARY, row.args),
                        scene.traced_options());
            nth = nth_after(read_trace(scene.here / "trace"), row.steps);
        }
        ASSERT_GT(nth, 0) << row.what;
        Scene scene;
        prepare(scene);
        std::string collection = read_file(scene.collection());
        std::vector<std::string> parked_before = scene.parked_files();
        std::vector<std::string> injections = {call + ":" + row.fault + ":when=" + std::to_string(nth)};
        if (!row.also.empty())
            injections.push_back(row.also);
        RunOptions options = scene.traced_options();
        RunResult r = run_command(strace, strace_words({.injections = injections}, ZETO91_BINARY, row.args), options);
        EXPECT_EQ(r.status, 1) << row.what;
        if (row.also.empty()) {
            EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), row.message.size())), row.message)
                << row.what;
        }
        EXPECT_EQ(read_file(scene.collection()), collection) << row.what << ": nothing written, nothing cut";
        EXPECT_EQ(scene.parked_files(), parked_before) << row.what << ": nothing passed over";
        scene.run(row.args);
        if (row.args[0] == "/A") {
            EXPECT_EQ(read_file(scene.collection()), row.after) << row.what << ": once, after the next";
            EXPECT_TRUE(scene.parked_files().empty()) << row.what;
        } else {
            EXPECT_EQ(read_file(scene.collection()), row.after) << row.what << ": once, after the next";
        }
    }
}

TEST(ParkedFile, AClaimIsJudgedOnlyByWhatCouldBeRead)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    for (const char* error : {"EIO", "ENOSPC", "EINTR", "EAGAIN"}) {
        for (int when = 1; when <= 3; when++) {
            Scene scene;
            write_file(scene.collection(), "old\r\n");
            write_file(scene.temporary(), parked);
            run_traced(scene, {"unlink:signal=KILL:when=1"}, {"/A"});
            ASSERT_EQ(scene.parked_files().size(), 1u);
            std::string what = std::string(error) + " at read " + std::to_string(when);
            run_traced(scene, {"pread64:error=" + std::string(error) + ":when=" + std::to_string(when)}, {"/A"});
            EXPECT_EQ(read_file(scene.collection()), "old\r\n" + fixed_record) << what;
            scene.run({"/A"});
            EXPECT_EQ(read_file(scene.collection()), "old\r\n" + fixed_record) << what;
            EXPECT_TRUE(scene.parked_files().empty()) << what;
        }
    }
}

TEST(ParkedFile, ARecordCutShortIsCompletedNotRepeated)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    // A maxim line of 200 KiB, as /l makes with a long dictionary.
    const std::string long_record =
        std::string(200 << 10, 'x') + "\r\n\r\n" + std::string(18, ' ') + "y\r\n\r\n\r\n";
    const std::string before = "old\r\n";
    for (int when = 1; when <= 4; when++) {
        Scene scene;
        write_file(scene.collection(), before);
        write_file(scene.temporary(), "\r\n" + long_record);
        run_traced(scene, {"write:signal=KILL:when=" + std::to_string(when)}, {"/A"});
        scene.run({"/A"});
        EXPECT_EQ(read_file(scene.collection()), before + long_record) << "killed at write " << when;
        EXPECT_TRUE(scene.parked_files().empty());
    }
    // A write cut short by the kill stops at a page boundary of the file:
    // only a first part that ends there is completed.  Anything else at
    // the end, a line another writer added that equals the record's start
    // among them, gets the whole record after it, on a line of its own.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const std::string first_line = long_record.substr(0, long_record.find("\r\n") + 2);
    struct Row {
        const char* what;
        std::string after;   // at the end once the claim is made
        bool completed;
    };
    for (const Row& row : {
             Row{"a page", long_record.substr(0, page - before.size()), true},
             Row{"25 pages", long_record.substr(0, 25 * page - before.size()), true},
             Row{"one byte", long_record.substr(0, 1), false},
             Row{"a page and a byte", long_record.substr(0, page + 1 - before.size()), false},
             Row{"all but one byte", long_record.substr(0, long_record.size() - 1), false},
             Row{"another writer's line, the record's first", first_line, false},
         }) {
        Scene scene;
        write_file(scene.collection(), before);
        write_file(scene.temporary(), "\r\n" + long_record);
        run_traced(scene, {"write:signal=KILL:when=1"}, {"/A"});
        write_file(scene.collection(), before + row.after);
        scene.run({"/A"});
        std::string line_end = row.after.back() == '\n' ? "" : row.after.back() == '\r' ? "\n" : "\r\n";
        EXPECT_EQ(read_file(scene.collection()), before + (row.completed ? long_record : row.after + line_end + long_record))
            << row.what;
        EXPECT_TRUE(scene.parked_files().empty()) << row.what;
    }
}

// Another user, for the tests that need two.
std::vector<std::string> as_nobody(const std::vector<std::string>& words)
{
    std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    all.insert(all.end(), words.begin(), words.end());
    return all;
}

TEST(ParkedFile, ALockNeverLetGoEndsTheWaitWithTheFilesMessage)
{
    struct Row {
        const char* what;
        std::string held;   // a file at home, locked by another program
        std::vector<std::string> args;
        std::string keys;
        int status;
        std::string start;   // of the output
        std::string end;
    };
    for (const Row& row : {
             Row{"a default run", "$$ZETO91.TMP.lock", {}, "", 0, cannot_create_temporary + fixed_screen, ""},
             Row{"/A", "$$ZETO91.TMP.lock", {"/A"}, "", 1, cannot_open_temporary, cannot_open_temporary},
             Row{"/A into a collection held", "ZETO91.DAT", {"/A"}, "", 1, cannot_open_target, cannot_open_target},
             Row{"/a", "ZETO91.DAT", {"/a"}, "", 1, fixed_screen, collection_not_written},
             Row{"/e", "ZETO91.DAT", {"/e"}, "aq", 1, fixed_screen, collection_not_written},
         }) {
        Scene scene;
        write_file(scene.collection(), "old\r\n");
        ASSERT_EQ(scene.run({}).status, 0);
        std::string parked_before = read_file(scene.temporary());
        int held = open((scene.home / row.held).c_str(), O_RDONLY);
        ASSERT_EQ(flock(held, LOCK_SH), 0) << row.what;
        RunResult r = zeto(row.args, short_lock_wait(scene, row.keys));
        close(held);
        EXPECT_EQ(r.status, row.status) << row.what;
        ASSERT_GE(r.out.size(), std::max(row.start.size(), row.end.size())) << row.what;
        EXPECT_EQ(r.out.substr(0, row.start.size()), row.start) << row.what;
        EXPECT_EQ(r.out.substr(r.out.size() - row.end.size()), row.end) << row.what;
        EXPECT_EQ(read_file(scene.collection()), "old\r\n") << row.what << ": nothing changed";
        EXPECT_EQ(read_file(scene.temporary()), parked_before) << row.what;
    }
}

// A claim whose collection another program holds locked is left for a
// later run; the run goes on with its own maxim.
// A record kept with a or /a finishes the claims on its collection first:
// the same maxim kept again can never stand where a claim would take it
// for its own, and neither keep is lost.
TEST(ParkedFile, EveryAppendFinishesItsCollectionsClaimsFirst)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
    };
    for (const Row& row : {
             Row{"/a", {"/a"}, ""},
             Row{"a in endless mode", {"/e"}, "aq"},
             Row{"/e /a", {"/e", "/a"}, "q"},
         }) {
        Scene scene;
        write_file(scene.collection(), "old\r\n");
        write_file(scene.temporary(), parked);
        // Claimed, killed before it wrote: the claim says the record starts
        // at the end.
        run_traced(scene, {"write:signal=KILL:when=1"}, {"/A"});
        ASSERT_EQ(scene.parked_files().size(), 1u) << row.what;
        EXPECT_EQ(scene.run(row.args, row.keys).status, 0) << row.what;
        EXPECT_TRUE(scene.parked_files().empty()) << row.what << ": the claim finished";
        scene.run({"/A"});
        EXPECT_EQ(read_file(scene.collection()), "old\r\n" + fixed_record + fixed_record) << row.what;
    }
}

TEST(ParkedFile, AClaimThatCannotBeFinishedNowIsLeftForLater)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    Scene scene;
    std::string other = scene.home / "X.DAT";
    write_file(other, "");
    // Parked for X.DAT, claimed by a plain append killed before it wrote.
    write_file(scene.temporary(), other + "\r\n" + record_with("other"));
    chmod(scene.temporary().c_str(), 0600);
    run_traced(scene, {"write:signal=KILL:when=1"}, {"/A"});
    ASSERT_EQ(scene.parked_files().size(), 1u);
    write_file(scene.temporary(), parked);
    chmod(scene.temporary().c_str(), 0600);
    int held = open(other.c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_SH), 0);
    RunResult r = zeto({"/A"}, short_lock_wait(scene, ""));
    close(held);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cp932("\n見よ、格言集 ") + scene.collection() + cp932(" 。それは魂の故郷。\n"));
    EXPECT_EQ(read_file(scene.collection()), fixed_record);
    EXPECT_EQ(scene.parked_files().size(), 1u) << "the claim waits";
    scene.run({"/A", "/f" + other});
    EXPECT_EQ(read_file(other), record_with("other"));
    EXPECT_TRUE(scene.parked_files().empty());
}

// A claim finished and removed in a run is no longer one of the
// program's own files: a new collection may get its number.
TEST(ParkedFile, ACollectionMadeAfterAClaimIsRemovedIsTaken)
{
    for (int round = 0; round < 5; round++) {
        Scene scene;
        std::string other = scene.home / "X.DAT";
        std::string fresh = scene.home / "NEW.DAT";
        // A maxim given back, bound to no collection, and one parked since.
        std::string claim = scene.home / "$$ZETO91.TMP.claimfree.1.2.3";
        write_file(claim, other + "\r\n" + record_with("other"));
        chmod(claim.c_str(), 0600);
        struct stat claimed;
        ASSERT_EQ(stat(claim.c_str(), &claimed), 0);
        write_file(scene.temporary(), fresh + "\r\n" + fixed_record);
        chmod(scene.temporary().c_str(), 0600);
        RunResult r = scene.run({"/A"});
        struct stat made;
        ASSERT_EQ(stat(fresh.c_str(), &made), 0);
        std::string what = "round " + std::to_string(round) +
                           (made.st_ino == claimed.st_ino ? ", the claim's number reused" : "");
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(read_file(fresh), fixed_record) << what;
        EXPECT_EQ(read_file(other), record_with("other")) << what;
        EXPECT_TRUE(scene.parked_files().empty()) << what;
    }
}

TEST(ParkedFile, ClaimsNotTheUsersOwnAreIgnored)
{
    Scene scene;
    write_file(scene.collection(), "old\r\n");
    struct stat st;
    ASSERT_EQ(stat(scene.collection().c_str(), &st), 0);
    // A claim on the collection's first record, a file others may write to.
    std::string claim = scene.home / ("$$ZETO91.TMP.claim" + std::to_string(st.st_dev) + "." +
                                      std::to_string(st.st_ino) + ".0");
    write_file(claim, "\r\n" + record_with("planted"));
    chmod(claim.c_str(), 0666);
    write_file(scene.temporary(), parked);
    EXPECT_EQ(scene.run({"/A"}).status, 0);
    EXPECT_EQ(read_file(scene.collection()), "old\r\n" + fixed_record);
    EXPECT_TRUE(file_exists(claim)) << "left as it is";
}

TEST(ParkedFile, LocksHeldByOthersEndTheWaitWithTheFilesMessage)
{
    if (getuid() != 0)
        GTEST_SKIP() << "another user's lock needs root to make";
    struct Row {
        const char* what;
        std::string held;   // a file at home
        std::vector<std::string> args;
        std::string keys;
        std::string message;   // the end of the output, or "" for success
    };
    const std::string appended_end = cp932(" 。それは魂の故郷。\n");
    for (const Row& row : {
             Row{"a default run, the parked file held", "$$ZETO91.TMP", {}, "", ""},
             Row{"/A, the parked file held", "$$ZETO91.TMP", {"/A"}, "", appended_end},
             Row{"/a, the collection held", "ZETO91.DAT", {"/a"}, "", collection_not_written},
             Row{"/e, the collection held", "ZETO91.DAT", {"/e"}, "aq", collection_not_written},
             Row{"/A, the collection held", "ZETO91.DAT", {"/A"}, "", cannot_open_target},
         }) {
        Scene scene;
        ScratchDir signs;
        chmod(scene.home.path.c_str(), 0755);
        chmod(signs.path.c_str(), 0777);
        write_file(scene.collection(), "old\r\n");
        chmod(scene.collection().c_str(), 0644);
        ASSERT_EQ(scene.run({}).status, 0);
        std::string parked_before = read_file(scene.temporary());
        // The other user holds a shared lock on whatever they can open.
        RunOptions in_signs = scene.options();
        in_signs.cwd = signs.path;
        auto holder = start_command("/usr/bin/setpriv",
                                    as_nobody({"/bin/sh", "-c",
                                               "flock -s -n \"$0\" -c 'touch held; sleep 2; touch gone' || touch refused",
                                               scene.home / row.held}),
                                    in_signs);
        // Where the file is the user's alone, the other user cannot hold it.
        for (int i = 0; i < 500 && !file_exists(signs / "held") && !file_exists(signs / "refused"); i++)
            pause_ms(10);
        bool held = file_exists(signs / "held");
        RunResult r = zeto(row.args, short_lock_wait(scene, row.keys));
        if (held) {
            EXPECT_FALSE(file_exists(signs / "gone")) << row.what << ": the run waited for the lock to go";
        }
        kill(holder->pid, SIGKILL);
        finish_command(*holder);
        EXPECT_EQ(r.status, row.message.empty() || row.message == appended_end ? 0 : 1) << row.what;
        ASSERT_GE(r.out.size(), row.message.size()) << row.what;
        EXPECT_EQ(r.out.substr(r.out.size() - row.message.size()), row.message) << row.what;
        if (r.status != 0) {
            EXPECT_EQ(read_file(scene.collection()), "old\r\n") << row.what << ": nothing changed";
            EXPECT_EQ(read_file(scene.temporary()), parked_before) << row.what;
        }
    }
}

TEST(ParkedFile, NothingOfAnotherUsersIsTakenInASharedDirectory)
{
    if (getuid() != 0)
        GTEST_SKIP() << "another user's files need root to make";
    struct Row {
        const char* what;
        std::string plant;   // a shell command run as the other user at home
    };
    for (const Row& row : {
             Row{"a link to the victim's file", "ln -s $VICTIM ZETO91.DAT"},
             Row{"their file, hard linked", "echo theirs > mine && chmod 666 mine && ln mine ZETO91.DAT"},
             Row{"their file, open to all", "echo theirs > ZETO91.DAT && chmod 666 ZETO91.DAT"},
         }) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"/a"}, {"/A"}}) {
            Scene scene;
            chmod(scene.home.path.c_str(), 01777);
            std::string victim = scene.here / "profile";
            write_file(victim, "mine\n");
            chmod(victim.c_str(), 0600);
            write_file(scene.temporary(), parked);
            chmod(scene.temporary().c_str(), 0600);
            RunOptions as_other = scene.options();
            as_other.cwd = scene.home.path;
            as_other.env.push_back({"VICTIM", victim});
            ASSERT_EQ(run_command("/usr/bin/setpriv", as_nobody({"/bin/sh", "-c", row.plant}), as_other).status, 0);
            std::string what = std::string(row.what) + ", " + args[0];
            RunResult r = scene.run(args);
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.out, args[0] == "/a" ? collection_not_opened : cannot_open_target) << what;
            EXPECT_EQ(read_file(victim), "mine\n") << what;
            EXPECT_EQ(read_file(scene.collection()).find(cp932("猫")), std::string::npos) << what;
            EXPECT_EQ(read_file(scene.temporary()), parked) << what << ": still parked";
        }
    }

    // What the program makes there is the user's alone to read.
    Scene scene;
    chmod(scene.home.path.c_str(), 01777);
    EXPECT_EQ(scene.run({}).status, 0);
    EXPECT_EQ(scene.run({}).status, 0);
    EXPECT_EQ(scene.run({"/A"}).status, 0);
    EXPECT_EQ(scene.run({}).status, 0);
    for (const std::string& name : names_in(scene.home)) {
        struct stat st;
        ASSERT_EQ(stat((scene.home / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    EXPECT_GE(names_in(scene.home).size(), 3u);
}

TEST(ParkedFile, ASpareThatIsNotTheProgramsOwnIsNeverWrittenOver)
{
    for (const char* plant : {"hard link", "symbolic link"}) {
        Scene scene;
        std::string victim = scene.here / "victim";
        write_file(victim, "mine\n");
        chmod(victim.c_str(), 0600);
        std::string spare = scene.home / "$$ZETO91.TMP.spare";
        ASSERT_EQ(std::string(plant) == "hard link" ? link(victim.c_str(), spare.c_str())
                                                    : symlink(victim.c_str(), spare.c_str()),
                  0);
        EXPECT_EQ(scene.run({}).status, 0) << plant;
        EXPECT_EQ(read_file(victim), "mine\n") << plant;
        EXPECT_EQ(read_file(scene.temporary()), parked) << plant;
        EXPECT_EQ(scene.run({}).status, 0) << plant;
        EXPECT_EQ(read_file(victim), "mine\n") << plant;
    }
}

TEST(ParkedFile, NoCollectionIsOneOfTheProgramsOwnFiles)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    for (const char* own : {"spare", "lock", "claim"}) {
        Scene scene;
        ASSERT_EQ(scene.run({}).status, 0);
        ASSERT_EQ(scene.run({}).status, 0);
        std::string target = scene.home / (std::string("./$$ZETO91.TMP.") + own);
        if (std::string(own) == "claim") {
            // A claim that an append killed before it wrote left.
            run_traced(scene, {"write:signal=KILL:when=1"}, {"/A", "/f" + scene.home / "X.DAT"});
            ASSERT_EQ(scene.parked_files().size(), 1u);
            target = scene.home / scene.parked_files()[0];
            ASSERT_EQ(scene.run({}).status, 0);
        }
        RunResult r = scene.run({"/A", "/f" + target});
        EXPECT_EQ(r.status, 1) << own;
        EXPECT_EQ(r.out, cannot_write_target) << own;
        EXPECT_EQ(read_file(scene.temporary()), parked) << own << ": still parked";
    }
}

TEST(ParkedFile, KilledRunsLeaveNoFilesBehind)
{
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    Scene scene;
    ASSERT_EQ(scene.run({}).status, 0);
    ASSERT_EQ(scene.run({}).status, 0);
    // Killed while another program holds the spare.
    int held = open((scene.home / "$$ZETO91.TMP.spare").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    for (int i = 0; i < 5; i++)
        run_traced(scene, {"pwrite64:signal=KILL:when=1", "write:signal=KILL:when=1"}, {});
    close(held);
    EXPECT_TRUE(scene.parked_files() == std::vector<std::string>{"$$ZETO91.TMP"});
}

}  // namespace
