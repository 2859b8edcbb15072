// Runs of every kind at once for a while, in one shared directory, on two
// collections and, as root, for two users: appends killed at random among
// them.  Afterwards every kept maxim stands in a collection once and whole.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// One user's names in the shared directory: its own prefix.
struct User {
    std::vector<std::string> run_as;   // words before the program
    std::string prefix;
    std::string other() const { return prefix + "OTHER.DAT"; }
    std::string collection(bool other_one) const { return other_one ? other() : prefix + "ZETO91.DAT"; }
    // Grows only when a /a or /e run exits with 0. The key is the path that collection() returns,
    // so the check at the end finds the sum under the same string.
    std::map<std::string, size_t> fixed_expected;   // by collection: records of /a and /e
};

struct Running {
    std::unique_ptr<RunningCommand> command;
    Clock::time_point started;
    // Means something only while to_kill is set.
    Clock::time_point kill_at;
    // Cleared as SIGKILL is sent, so a run is counted among the killed once.
    bool to_kill = false;
    std::string kind;
    // Points into the test's vector of users, which must not grow once runs have started.
    User* user = nullptr;
    std::string collection;   // for /a and /e
    size_t records = 0;       // what /a and /e add when they succeed
};

// Starts one run without waiting for it; the caller must reap its pid, by waitpid or by
// finish_command.
std::unique_ptr<RunningCommand> start(const User& user, const std::string& dir, const std::vector<std::string>& args,
                                      const std::string& keys)
{
    std::vector<std::string> words = user.run_as;
    words.push_back(ZETO91_BINARY);
    words.insert(words.end(), args.begin(), args.end());
    // The first word is what gets executed. With an empty run_as that is the tested binary itself;
    // with the setpriv words it is setpriv, and the binary moves in among its arguments.
    std::string program = words.front();
    words.erase(words.begin());
    RunOptions options;
    options.cwd = dir;
    options.env = {{"ZETOENV", user.prefix}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    options.input = keys;
    return start_command(program, words, options);
}

int status_of(int wstatus)
{
    // A run ended by SIGKILL gives 128 + 9 = 137, the number a shell would show.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// What a collection holds, record by record.
struct Reading {
    std::vector<std::string> words;   // of the parked maxims, in turn
    size_t fixed = 0;                 // records of /a and /e
    size_t cut = 0;                   // first parts of a record that stands whole after them
    // Offset of the first byte that fits no known record; npos when the whole text was read. The
    // counts above then cover only the text before it.
    size_t torn_at = std::string::npos;
};

// The word of the parked maxim that starts at, or "".
std::string word_at(const std::string& text, size_t at)
{
    const std::string cat = cp932("猫は");
    size_t end = text.find(cp932("眠る"), at);
    // The limit of 40 bytes keeps a start without its own ending from being paired with the ending
    // of some later record.
    if (text.compare(at, cat.size(), cat) != 0 || end == std::string::npos || end - at > 40)
        return "";
    std::string word = text.substr(at + cat.size(), end - at - cat.size());
    // A matching start and ending are not enough: the record is built again from the word and must
    // agree byte for byte, its tail included.
    return text.compare(at, record_with(word).size(), record_with(word)) == 0 ? word : "";
}

// A write that SIGKILL cut short leaves the first part of its record; when
// another record was appended after it before the claim was finished, the
// whole record follows later, and the part stays, on a line of its own.
// The length of such a part and its line end at at, or 0.
size_t cut_part_at(const std::string& text, size_t at, const std::set<std::string>& whole)
{
    for (const std::string& record : whole) {
        size_t n = 0;
        // Stops one byte short of the full record, so what is found here is a true part and never
        // the whole.
        while (n < record.size() - 1 && at + n < text.size() && text[at + n] == record[n])
            n++;
        if (n == 0)
            continue;
        // What completes the line depends on where the cut fell: after "\n" nothing is missing,
        // after "\r" only "\n", anywhere else "\r\n". A part of 10 bytes cut in mid-line thus
        // gives a length of 12.
        std::string line_end = record[n - 1] == '\n' ? "" : record[n - 1] == '\r' ? "\n" : "\r\n";
        // The same record must also stand whole further on. A part without it is a lost maxim, and
        // the reader reports it as torn.
        if (text.compare(at + n, line_end.size(), line_end) == 0 &&
            text.find(record, at + n) != std::string::npos)
            return n + line_end.size();
    }
    return 0;
}

// Goes over the text twice. The first pass collects the records that stand whole, because a cut
// part can be told only by the record it belongs to. The second walks from the first byte, and
// each step must begin exactly where the last one ended, so stray bytes between records are
// noticed.
Reading read_collection(const std::string& text)
{
    Reading reading;
    std::set<std::string> whole;
    for (size_t at = text.find(cp932("猫は")); at != std::string::npos; at = text.find(cp932("猫は"), at + 1))
        if (!word_at(text, at).empty())
            whole.insert(record_with(word_at(text, at)));
    for (size_t at = 0; at < text.size();) {
        std::string word;
        size_t cut = 0;
        // Tested first, so that a fixed record that also reads as a parked maxim counts as fixed
        // and is not taken for a word kept twice.
        if (text.compare(at, fixed_record.size(), fixed_record) == 0) {
            reading.fixed++;
            at += fixed_record.size();
        } else if (!(word = word_at(text, at)).empty()) {
            reading.words.push_back(word);
            at += record_with(word).size();
        } else if ((cut = cut_part_at(text, at, whole)) > 0) {
            reading.cut++;
            at += cut;
        } else {
            // There is no sure place to go on from, so the reading ends here.
            reading.torn_at = at;
            break;
        }
    }
    return reading;
}

TEST(Stress, MixedRunsKeepEveryMaximOnceAndWhole)
{
    const char* setting = std::getenv("ZETO91_STRESS_SECONDS");
    // Unset means 30 seconds. Text that is no number gives 0 from atoi and so skips the test, as
    // "0" does.
    int seconds = setting ? std::atoi(setting) : 30;
    if (seconds <= 0)
        GTEST_SKIP() << "ZETO91_STRESS_SECONDS is 0";
    ScratchDir dir;
    // A directory others may write to, as /tmp is.
    chmod(dir.path.c_str(), 01777);
    std::string dictionaries = dir / "dictionaries";
    std::filesystem::create_directory(dictionaries);
    write_file(dir / "ZETO91.DIC", fixed_dictionary());

    // The first user runs as whoever runs the test. Its prefix ends in a slash, so its files have
    // plain names; the second user's names begin with "u2-" in the same directory.
    std::vector<User> users = {User{{}, dir.path + "/", {}}};
    if (getuid() == 0)
        users.push_back(User{{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
                             dir.path + "/u2-", {}});
    else
        std::cout << "not root: one user only\n";

    // A fixed seed repeats the same sequence of draws; how the runs overlap still depends on the
    // machine.
    std::mt19937 random(12345);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    std::vector<Running> running;
    size_t started = 0, killed = 0, too_long = 0, failed = 0;
    int serial = 0;
    Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    // After the time is up no run is started, but the loop goes on until the last one has been
    // reaped, so nothing still writes when the collections are read.
    while (Clock::now() < end || !running.empty()) {
        while (Clock::now() < end && running.size() < 12) {
            Running r;
            r.user = &users[random() % users.size()];
            bool other = chance(50);
            // 0 to 39 is a default run, 40 to 69 /A, 70 to 84 /a and 85 to 99 /e: 40, 30, 15 and
            // 15 in a hundred.
            int kind = static_cast<int>(random() % 100);
            std::vector<std::string> args;
            std::string keys;
            if (kind < 40) {
                r.kind = "default";
                // The serial number makes each word unique, so a word found twice at the end can
                // only be one maxim kept twice.
                std::string word = "w" + std::to_string(serial++);
                std::string dictionary = dictionaries + "/" + word + ".DIC";
                write_file(dictionary, dictionary_with(word));
                args = other ? std::vector<std::string>{"/f" + r.user->other(), dictionary}
                             : std::vector<std::string>{dictionary};
            } else if (kind < 70) {
                r.kind = "/A";
                args = other ? std::vector<std::string>{"/A", "/f" + r.user->other()} : std::vector<std::string>{"/A"};
                r.to_kill = chance(50);
                // Up to 3 ms after the start, to hit the append at different points of its work. A
                // run that ends before the kill is sent is reaped as usual and not counted as
                // killed.
                r.kill_at = Clock::now() + std::chrono::microseconds(random() % 3000);
            } else if (kind < 85) {
                r.kind = "/a";
                args = {"/a", "/f" + r.user->collection(other)};
                r.records = 1;
            } else {
                r.kind = "/e";
                args = {"/e", "/f" + r.user->collection(other)};
                keys = "xaaq";
                // One record for each "a" in the keys; "x" and "q" add none.
                r.records = 2;
            }
            r.collection = r.user->collection(other);
            r.started = Clock::now();
            r.command = start(*r.user, dir.path, args, keys);
            running.push_back(std::move(r));
            started++;
        }
        // The index moves on only past a run that is still alive; after an erase the next run has
        // slid into the same place.
        for (size_t i = 0; i < running.size();) {
            Running& r = running[i];
            int wstatus;
            if (waitpid(r.command->pid, &wstatus, WNOHANG) != r.command->pid) {
                if (r.to_kill && Clock::now() >= r.kill_at) {
                    kill(r.command->pid, SIGKILL);
                    r.to_kill = false;
                    killed++;
                }
                if (Clock::now() - r.started > std::chrono::seconds(20)) {
                    ADD_FAILURE() << r.kind << " never ended";
                    kill(r.command->pid, SIGKILL);
                }
                i++;
                continue;
            }
            if (Clock::now() - r.started > std::chrono::seconds(5))
                too_long++;
            int status = status_of(wstatus);
            // Only /a and /e have records above 0, so the status of a killed /A is not judged
            // here.
            if (r.records > 0 && status == 0)
                r.user->fixed_expected[r.collection] += r.records;
            if (r.records > 0 && status != 0)
                failed++;
            running.erase(running.begin() + static_cast<long>(i));
        }
        usleep(500);
    }
    EXPECT_EQ(too_long, 0u) << "runs that lived longer than 5 s";
    EXPECT_EQ(failed, 0u) << "/a and /e runs that failed";

    for (User& user : users) {
        // Append until nothing is parked or claimed.
        std::string stem = std::filesystem::path(user.prefix + "$$ZETO91.TMP").filename().string();
        // Lists this user's files whose names begin with the stem. For the second user the stem
        // begins with "u2-", so neither user's files are counted for the other. The .spare and
        // .lock files may stay and are left out.
        auto parked = [&] {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
                std::string name = entry.path().filename().string();
                if (name.rfind(stem, 0) == 0 && name != stem + ".spare" && name != stem + ".lock")
                    names.push_back(name);
            }
            return names;
        };
        // Each round appends to both collections, since the parked maxims may be meant for either.
        // The bound of 100 lets the test fail instead of looping when something stays parked.
        for (int round = 0; round < 100 && !parked().empty(); round++) {
            for (const std::vector<std::string>& args : {std::vector<std::string>{"/A"}, {"/A", "/f" + user.other()}}) {
                auto command = start(user, dir.path, args, "");
                finish_command(*command);
            }
        }
        EXPECT_TRUE(parked().empty()) << user.prefix << ": " << parked().front();

        // Shared by both collections of the user, so a maxim that went into the two of them is
        // also reported as kept twice.
        std::set<std::string> seen;
        size_t cut = 0;
        for (bool other : {false, true}) {
            std::string path = user.collection(other);
            // A collection that was never written reads as empty, and the lookup in fixed_expected
            // then gives 0 to match.
            std::string text = file_exists(path) ? read_file(path) : "";
            Reading reading = read_collection(text);
            size_t at = reading.torn_at;
            EXPECT_EQ(at, std::string::npos) << path << ": torn at " << at << " of " << text.size() << ": "
                                             << testing::PrintToString(text.substr(at > 300 ? at - 300 : 0, 600));
            EXPECT_EQ(reading.fixed, user.fixed_expected[path]) << path << ": /a and /e records";
            for (const std::string& word : reading.words)
                EXPECT_TRUE(seen.insert(word).second) << word << " kept twice";
            cut += reading.cut;
        }
        std::cout << user.prefix << ": " << seen.size() << " parked maxims kept, " << cut
                  << " first parts of a write cut short\n";
    }
    std::cout << started << " runs, " << killed << " appends killed\n";
}

}  // namespace
