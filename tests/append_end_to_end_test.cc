// Append mode: the maxim parked in the temporary file moves into the
// collection, and is never lost on the way.

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_support.h"

namespace {

const std::string& record = fixed_record;

std::string appended(const std::string& target)
{
    return cp932("\n見よ、格言集 ") + target + cp932(" 。それは魂の故郷。\n");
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
        EXPECT_EQ(read_file(scene.temporary()), "\r\n" + record) << row.what;
    }
}

// Every open, read, stat, write, sync, close and unlink of a run fails in
// turn, as the kernel would fail it; at none of them is the maxim lost, and
// the failures that put it at risk are reported.
TEST(Append, NothingIsLostAtAnyFailedSystemCall)
{
    const char* strace = "/usr/bin/strace";
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    const std::string parked = "\r\n" + record;
    const std::string before = "old\r\n";
    const std::string calls = "openat,read,newfstatat,write,fsync,close,unlink";

    // A run without failures, traced: the calls and their order.
    std::vector<std::string> trace;
    {
        Scene scene(WITHOUT_DICTIONARY);
        write_file(scene.temporary(), parked);
        write_file(scene.home / "ZETO91.DAT", before);
        RunResult r = run_command(strace, {"-o", scene.here / "trace", "-e", "trace=" + calls, ZETO91_BINARY, "/A"},
                                  scene.traced_options());
        ASSERT_EQ(r.status, 0) << r.err;
        std::string text = read_file(scene.here / "trace");
        for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
            if (text.compare(at, 3, "+++") != 0)
                trace.push_back(text.substr(at, nl - at));
    }
    ASSERT_GT(trace.size(), 10u);

    std::map<std::string, int> seen;
    for (size_t i = 0; i < trace.size(); i++) {
        const std::string& line = trace[i];
        std::string call = line.substr(0, line.find('('));
        int when = ++seen[call];
        // Failures the program must notice: writing the collection or the
        // message, syncing or closing the collection, removing the file.
        bool must_notice = call == "write" || call == "fsync" || call == "unlink" ||
                           (call == "close" && i > 0 && trace[i - 1].rfind("fsync(", 0) == 0);

        Scene scene(WITHOUT_DICTIONARY);
        write_file(scene.temporary(), parked);
        write_file(scene.home / "ZETO91.DAT", before);
        std::string inject = "inject=" + call + ":error=" + (call == "write" ? "ENOSPC" : "EIO") +
                             ":when=" + std::to_string(when);
        RunResult r = run_command(strace, {"-o", "/dev/null", "-e", "trace=" + call, "-e", inject, ZETO91_BINARY, "/A"},
                                  scene.traced_options());
        std::string collection = read_file(scene.home / "ZETO91.DAT");
        bool still_parked = file_exists(scene.temporary()) && read_file(scene.temporary()) == parked;
        std::string what = line;
        if (r.status == 0) {
            EXPECT_FALSE(must_notice) << what << ": a failure reported as success";
            EXPECT_EQ(collection, before + record) << what;
            EXPECT_FALSE(file_exists(scene.temporary())) << what;
        } else {
            EXPECT_TRUE(still_parked || collection == before + record) << what << ": the maxim is lost";
            EXPECT_TRUE(collection == before || collection == before + record) << what << ": " << collection;
        }
    }
    EXPECT_EQ(seen["fsync"], 1);
    EXPECT_EQ(seen["unlink"], 1);
}

}  // namespace
