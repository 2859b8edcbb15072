// Append mode: the maxim parked in the temporary file moves into the
// collection, and is never lost on the way.

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_support.h"

namespace {

const std::string& record = fixed_record;

std::string parked_record()
{
    return "\r\n" + record_with("parked");
}

std::string appended(const std::string& target)
{
    return cp932("\n見よ、格言集 ") + target + cp932(" 。それは魂の故郷。\n");
}

// The parked maxim wherever it is: the temporary file, or a claim that
// append mode left beside it, whose header then names its collection.
size_t parked_copies(const Scene& scene, const std::string& parked)
{
    size_t copies = 0;
    std::string parked_record = parked.substr(parked.find('\n') + 1);
    for (const auto& entry : std::filesystem::directory_iterator(scene.home.path)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("$$ZETO91.TMP", 0) == 0 && name.find(".spare") == std::string::npos &&
            name.find(".lock") == std::string::npos) {
            std::string text = read_file(entry.path().string());
            size_t header_end = text.find('\n');
            copies += header_end != std::string::npos && text.substr(header_end + 1) == parked_record;
        }
    }
    return copies;
}

TEST(Append, MovesTheParkedMaximToItsCollection)
{
    const std::string deep = "a/" + std::string(120, 'b') + "/" + std::string(120, 'c') + "/MINE.DAT";
    struct Row {
        const char* what;
        std::string parked;
        std::string target_plain;    // with /A alone; "@" stands for the default collection
        std::string target_named;    // with /A /fOTHER.DAT
        std::string added;           // what the collection gains
    };
    for (const Row& row : {
             Row{"an empty header", "\r\n" + record, "@", "OTHER.DAT", record},
             Row{"a header naming MINE.DAT", "MINE.DAT\r\n" + record, "MINE.DAT", "OTHER.DAT", record},
             Row{"a header only", "MINE.DAT\r\n", "MINE.DAT", "OTHER.DAT", ""},
             Row{"an empty file", "", "@", "OTHER.DAT", ""},
             Row{"Ctrl-Z ends the record", "\r\n" + record + "\x1A" + "junk\r\n", "@", "OTHER.DAT", record},
             Row{"Ctrl-Z in the header ends it all", "MINE.DAT\x1A\r\n" + record, "MINE.DAT", "OTHER.DAT", ""},
             Row{"a header longer than 255 bytes", deep + "\r\n" + record, deep, "OTHER.DAT", record},
             Row{"lone line feeds get their CR", "\nline\n", "@", "OTHER.DAT", "line\r\n"},
         }) {
        for (bool named : {false, true}) {
            Scene scene(WITHOUT_DICTIONARY);
            std::filesystem::create_directories(scene.here / "a/" + std::string(120, 'b') + "/" + std::string(120, 'c'));
            std::string target = named ? row.target_named : row.target_plain;
            std::string shown = target == "@" ? scene.home / "ZETO91.DAT" : target;
            std::string path = target == "@" ? shown : scene.here / target;
            write_file(path, "old\r\n");
            write_file(scene.temporary(), row.parked);

            RunResult r = scene.run(named ? std::vector<std::string>{"/A", "/fOTHER.DAT"}
                                          : std::vector<std::string>{"/A"});
            std::string what = std::string(row.what) + (named ? " with /f" : "");
            EXPECT_EQ(r.status, 0) << what;
            EXPECT_EQ(r.out, appended(shown)) << what;
            EXPECT_EQ(read_file(path), "old\r\n" + row.added) << what;
            EXPECT_FALSE(file_exists(scene.temporary())) << what;
        }
    }
}

TEST(Append, CreatesAMissingCollection)
{
    Scene scene(WITHOUT_DICTIONARY);
    write_file(scene.temporary(), "\r\n" + record);
    EXPECT_EQ(scene.run({"/A"}).status, 0);
    EXPECT_EQ(read_file(scene.home / "ZETO91.DAT"), record);
}

TEST(Append, ASecondAppendFindsNothing)
{
    Scene scene(WITHOUT_DICTIONARY);
    write_file(scene.temporary(), "\r\n" + record);
    EXPECT_EQ(scene.run({"/A"}).status, 0);
    RunResult r = scene.run({"/A"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, cannot_open_temporary);
    EXPECT_EQ(read_file(scene.home / "ZETO91.DAT"), record);
}

TEST(Append, ATargetThatCannotBeWrittenLeavesTheMaximParked)
{
    struct Row {
        const char* what;
        std::string target;
        std::string message;
    };
    for (const Row& row : {
             Row{"a directory", "/fsub", cannot_open_target},
             Row{"a missing directory", "/fnowhere/X.DAT", cannot_open_target},
             Row{"a full disk", "/f/dev/full", cannot_write_target},
         }) {
        Scene scene(WITHOUT_DICTIONARY);
        mkdir((scene.here / "sub").c_str(), 0755);
        write_file(scene.temporary(), "\r\n" + record);
        RunResult r = scene.run({"/A", row.target});
        EXPECT_EQ(r.status, 1) << row.what;
        EXPECT_EQ(r.out, row.message) << row.what;
        // Parked still, or claimed for that collection when it could not be written.
        EXPECT_EQ(parked_copies(scene, "\r\n" + record), 1u) << row.what;
    }
}

// An append that fails with the collection as it was gives its maxim back
// to the temporary file, and the message that says it is there is true; a
// maxim parked meanwhile keeps its place, and the one given back goes
// first into the next append's collection, whichever that is.
TEST(Append, AFailedAppendGivesItsMaximBack)
{
    ASSERT_TRUE(file_exists(strace_program)) << "this test needs strace (apt-get install strace)";
    const std::string before = "old\r\n";
    const std::string parked = "\r\n" + record;
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string injection;    // into the failing append
        bool park_meanwhile;      // another run parks a maxim while it is held
    };
    for (const Row& row : {
             Row{"a full device", {"/A", "/f/dev/full"}, "", false},
             Row{"a failed write", {"/A"}, "write:error=ENOSPC:when=1", false},
             Row{"a failed sync of the directory", {"/A"}, "fsync:error=EIO:when=2", false},
             Row{"a failed sync", {"/A"}, "fsync:error=EIO:when=3", false},
             Row{"a failed write, a maxim parked meanwhile", {"/A"},
                 "write:error=ENOSPC:delay_enter=1000000:when=1", true},
         }) {
        Scene scene;
        write_file(scene.here / "NEW.DIC", dictionary_with("new"));
        write_file(scene.collection(), before);
        write_file(scene.temporary(), parked);
        chmod(scene.temporary().c_str(), 0600);
        RunOptions options = scene.traced_options();
        std::vector<std::string> injections;
        if (!row.injection.empty())
            injections.push_back(row.injection);
        auto failing = start_command(strace_program, strace_words({.injections = injections}, ZETO91_BINARY, row.args),
                                     options);
        if (row.park_meanwhile) {
            usleep(300000);
            EXPECT_EQ(scene.run({"NEW.DIC"}).status, 0) << row.what;
        }
        RunResult r = finish_command(*failing);
        EXPECT_EQ(r.status, 1) << row.what;
        EXPECT_EQ(r.out, cannot_write_target) << row.what;
        EXPECT_EQ(read_file(scene.collection()), before) << row.what;
        if (row.park_meanwhile) {
            EXPECT_EQ(read_file(scene.temporary()), "\r\n" + record_with("new")) << row.what;
            EXPECT_EQ(parked_copies(scene, parked), 1u) << row.what << ": given back beside it";
        } else {
            // Given back as it was claimed, naming the collection it was for.
            std::string header = row.args.size() > 1 ? "" : scene.collection();
            EXPECT_EQ(read_file(scene.temporary()), header + parked) << row.what << ": given back";
            EXPECT_EQ(scene.parked_files().size(), 1u) << row.what;
        }
        if (row.park_meanwhile) {
            // Given back bound to no collection: into the next one's, which is another.
            std::string other = scene.home / "OTHER.DAT";
            EXPECT_EQ(scene.run({"/A", "/f" + other}).status, 0) << row.what;
            EXPECT_EQ(read_file(other), record + record_with("new")) << row.what;
            EXPECT_EQ(read_file(scene.collection()), before) << row.what;
        } else {
            EXPECT_EQ(scene.run({"/A"}).status, 0) << row.what;
            EXPECT_EQ(read_file(scene.collection()), before + record) << row.what;
        }
        EXPECT_TRUE(scene.parked_files().empty()) << row.what;
    }
}

// A collection name holding a control byte would break the parked file's
// header or send the maxim to a file other than the one named: it is
// refused before anything is parked or appended.
TEST(Append, ANameWithAControlByteIsRefused)
{
    for (const char* control : {"\n", "\r", "\x1A", "\t", "\x01", "\x1B", "\x7F"}) {
        const std::string name = std::string("a") + control + "b";
        std::string what = "byte " + std::to_string(static_cast<unsigned char>(control[0]));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"/f" + name}, {"/a", "/f" + name}, {"/e", "/f" + name}, {"/A", "/f" + name}}) {
            Scene scene;
            write_file(scene.temporary(), parked_record());
            RunResult r = scene.run(args, "aq");
            EXPECT_EQ(r.status, 1) << what << " " << args[0];
            EXPECT_EQ(r.out, cannot_open_target) << what << " " << args[0];
            EXPECT_EQ(read_file(scene.temporary()), parked_record()) << what << ": still parked";
            EXPECT_TRUE(names_in(scene.here) == std::vector<std::string>{"ZETO91.DIC"}) << what << ": nothing made";
            EXPECT_FALSE(file_exists(scene.collection())) << what;
        }
        // The same name found in a parked file's header; CR, LF and Ctrl-Z
        // cannot stand in one.
        if (std::string("\n\r\x1A").find(control[0]) != std::string::npos)
            continue;
        Scene scene;
        write_file(scene.temporary(), name + "\r\n" + record);
        RunResult r = scene.run({"/A"});
        EXPECT_EQ(r.status, 1) << what << " in the header";
        EXPECT_EQ(r.out, cannot_open_target) << what << " in the header";
        EXPECT_EQ(read_file(scene.temporary()), name + "\r\n" + record) << what << ": still parked";
        EXPECT_TRUE(names_in(scene.here) == std::vector<std::string>{"ZETO91.DIC"}) << what << ": nothing made";
    }
}

// Every open, read, stat, lock, write, sync, close, rename and unlink of a
// run fails in turn, as the kernel would fail it; at none of them is the
// maxim lost, the failures that put it at risk are reported, and the next
// append finishes what the failed one left, once.
TEST(Append, NothingIsLostAtAnyFailedSystemCall)
{
    ASSERT_TRUE(file_exists(strace_program)) << "this test needs strace (apt-get install strace)";
    const std::string parked = "\r\n" + record;
    const std::string before = "old\r\n";
    const std::string calls = "openat,read,pread64,newfstatat,flock,write,fsync,close,rename,renameat2,unlink";

    // A run without failures, traced: the calls to fail.
    std::vector<TracedCall> trace;
    {
        Scene scene(WITHOUT_DICTIONARY);
        write_file(scene.temporary(), parked);
        write_file(scene.home / "ZETO91.DAT", before);
        RunResult r = run_command(
            strace_program, strace_words({.path = scene.here / "trace", .calls = calls}, ZETO91_BINARY, {"/A"}),
            scene.traced_options());
        ASSERT_EQ(r.status, 0) << r.err;
        trace = read_trace(scene.here / "trace");
    }
    ASSERT_GT(trace.size(), 10u);
    std::map<std::string, int> seen;
    for (const TracedCall& call : trace)
        seen[call.name]++;
    EXPECT_EQ(seen["fsync"], 3) << "the claim, the directory after it, then the collection";
    EXPECT_EQ(seen["unlink"], 1);

    for (const TracedCall& call : trace) {
        Scene scene(WITHOUT_DICTIONARY);
        write_file(scene.temporary(), parked);
        write_file(scene.home / "ZETO91.DAT", before);
        std::string inject = call.name + ":error=" + (call.name == "write" ? "ENOSPC" : "EIO") +
                             ":when=" + std::to_string(call.nth);
        RunResult r = run_command(
            strace_program,
            strace_words({.path = scene.here / "trace", .calls = calls, .injections = {inject}}, ZETO91_BINARY, {"/A"}),
            scene.traced_options());
        // What failed is read from this run's own trace: the calls of two
        // runs need not be the same in number (the sanitizers' runtime makes
        // some of its own, as many as it needs).
        std::vector<TracedCall> own = read_trace(scene.here / "trace");
        size_t k = 0;
        while (k < own.size() && !own[k].injected)
            k++;
        if (k == own.size())
            continue;
        const std::string& failed = own[k].name;
        // Failures the program must notice: writing the collection or the
        // message, syncing the claim, the directory or the collection,
        // closing the collection (its sync's is the third), renaming and
        // removing the parked file.
        bool must_notice = failed == "write" || failed == "fsync" || failed == "unlink" || failed == "rename" ||
                           (failed == "renameat2" && own[k].line.find("NOREPLACE") != std::string::npos) ||
                           (failed == "close" && k > 0 && own[k - 1].name == "fsync" && own[k - 1].nth == 3);
        std::string what = own[k].line;
        std::string collection = read_file(scene.home / "ZETO91.DAT");
        if (r.status == 0) {
            EXPECT_FALSE(must_notice) << what << ": a failure reported as success";
            EXPECT_EQ(collection, before + record) << what;
            EXPECT_EQ(parked_copies(scene, parked), 0u) << what;
        } else {
            EXPECT_TRUE(parked_copies(scene, parked) == 1 || collection == before + record)
                << what << ": the maxim is lost";
            EXPECT_TRUE(collection == before || collection == before + record) << what << ": " << collection;
        }
        scene.run({"/A"});
        EXPECT_EQ(read_file(scene.home / "ZETO91.DAT"), before + record) << what << ": once, after the next";
        EXPECT_EQ(parked_copies(scene, parked), 0u) << what;
    }
}

}  // namespace
