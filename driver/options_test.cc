/*
 * Runs argument lists through parse_options and compares the global settings and file_names with
 * what each row expects. Those globals outlive a call, so reset_run must come before each parse,
 * and ZETOENV must be set before that for the prefix to be taken up. A request for help or a wrong
 * option arrives as a thrown ProgramEnd, and the start of its message tells which. A separate test
 * covers the version number as the help shows it.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/program_end.h"
#include "driver/driver.h"
#include "driver/driver_internal.h"
#include "platform/platform.h"
#include "tests/test_support.h"

namespace {

// READ and APPEND stand for parse_options returning false and true, HELP and INVALID for the two
// ways it ends the program.
enum Outcome { READ, APPEND, HELP, INVALID };

// The defaults are the state after reset_run with the prefix "pre/", so a row states only what its
// arguments change.
struct Expected {
    Outcome outcome = READ;
    Settings settings;
    // Bare, unlike the collection's: the prefix is tried later, when dictionary_names lists the
    // places to look.
    std::string dictionary = "ZETO91.DIC";
    std::string collection = "pre/ZETO91.DAT";
};

// Takes a plain function pointer, to which a lambda converts only while it captures nothing.
Expected with(void (*change)(Expected&))
{
    Expected e;
    change(e);
    return e;
}

struct OptionCase {
    std::vector<std::string> args;
    Expected expected;
};

// The frequency is the third byte, taken as signed, less 48: x is 120 and gives 72, a missing byte
// counts as 0 and gives -48, 0x80 is -128 and gives -176. For a path the second slash must be at
// index 3 or later: /ab/c has it at 3 and names a dictionary, /a/b has it at 2 and is the option
// a. /tmp is a directory and has no second slash, so it is read as an option t, which does not
// exist. Reading stops at the first help or wrong option, so /H before /x is help.
const std::vector<OptionCase> option_cases = {
    {{}, {}},
    // A dictionary is named only by the last argument.
    {{"my.dic", "/e"}, with([](Expected& e) { e.settings.endless = true; })},
    {{"/e", "my.dic"}, with([](Expected& e) {
         e.settings.endless = true;
         e.dictionary = "my.dic";
     })},
    {{"-e", "/l", "/c", "x.dic"}, with([](Expected& e) {
         e.settings.endless = true;
         e.settings.one_line_limit = false;
         e.settings.colour = false;
         e.dictionary = "x.dic";
     })},
    // Only the second byte counts.
    {{"/e/a"}, with([](Expected& e) { e.settings.endless = true; })},
    {{"/all"}, with([](Expected& e) { e.settings.record_mode = RECORD_ALL; })},
    // Later options win.
    {{"/a", "/n"}, with([](Expected& e) { e.settings.record_mode = RECORD_NONE; })},
    {{"/n", "/a"}, with([](Expected& e) { e.settings.record_mode = RECORD_ALL; })},
    {{"/fONE.DAT", "/fMAXIMS.TXT"}, with([](Expected& e) {
         e.settings.collection_named = true;
         e.collection = "MAXIMS.TXT";
     })},
    {{"/f"}, with([](Expected& e) {
         e.settings.collection_named = true;
         e.collection = "";
     })},
    // The third byte of /r, digit or not.
    {{"/r5"}, with([](Expected& e) { e.settings.frequency = 5; })},
    {{"/r0"}, with([](Expected& e) { e.settings.frequency = 0; })},
    {{"/rx"}, with([](Expected& e) { e.settings.frequency = 72; })},
    {{"/r"}, with([](Expected& e) { e.settings.frequency = -48; })},
    {{"/r\x80"}, with([](Expected& e) { e.settings.frequency = -176; })},
    {{"/r\xFF"}, with([](Expected& e) { e.settings.frequency = -49; })},
    {{"/r95"}, with([](Expected& e) { e.settings.frequency = 9; })},
    {{"/A"}, with([](Expected& e) { e.outcome = APPEND; })},
    {{"/A", "/fOTHER.DAT"}, with([](Expected& e) {
         e.outcome = APPEND;
         e.settings.collection_named = true;
         e.collection = "OTHER.DAT";
     })},
    // Non-option arguments elsewhere are ignored; an empty last one is a name.
    {{"a.dic", "b.dic", "/c"}, with([](Expected& e) { e.settings.colour = false; })},
    {{"/c", ""}, with([](Expected& e) {
         e.settings.colour = false;
         e.dictionary = "";
     })},
    {{"-h"}, with([](Expected& e) { e.outcome = HELP; })},
    {{"/?"}, with([](Expected& e) { e.outcome = HELP; })},
    {{"/H", "/x"}, with([](Expected& e) { e.outcome = HELP; })},
    {{"/x", "/e"}, with([](Expected& e) { e.outcome = INVALID; })},
    // A last argument that starts with a slash is the dictionary when stat
    // finds something there that is not a directory, or when it has the
    // shape of a path: a first component of two bytes or more, then a
    // slash, and not /f.  Otherwise it is an option.
    {{"/e", "/dev/null"}, with([](Expected& e) {
         e.settings.endless = true;
         e.dictionary = "/dev/null";
     })},
    {{"/n", "/zeto91-nothing/missing.dic"}, with([](Expected& e) {
         e.settings.record_mode = RECORD_NONE;
         e.dictionary = "/zeto91-nothing/missing.dic";
     })},
    {{"/zeto91-nothing/"}, with([](Expected& e) { e.dictionary = "/zeto91-nothing/"; })},
    {{"/ab/c"}, with([](Expected& e) { e.dictionary = "/ab/c"; })},
    {{"/a/b"}, with([](Expected& e) { e.settings.record_mode = RECORD_ALL; })},
    {{"/fa/b/c"}, with([](Expected& e) {
         e.settings.collection_named = true;
         e.collection = "a/b/c";
     })},
    {{"/e", "/"}, with([](Expected& e) { e.outcome = INVALID; })},
    {{"/tmp"}, with([](Expected& e) { e.outcome = INVALID; })},
    {{"/h"}, with([](Expected& e) { e.outcome = HELP; })},
    {{"/", "/e"}, with([](Expected& e) { e.outcome = INVALID; })},
    {{"-"}, with([](Expected& e) { e.outcome = INVALID; })},
    {{"/E"}, with([](Expected& e) { e.outcome = INVALID; })},
};

// The brackets keep an empty argument visible: "/c" and "" come out as [/c][].
std::string describe(const std::vector<std::string>& args)
{
    std::string s;
    for (const std::string& a : args)
        s += "[" + a + "]";
    return s;
}

TEST(Options, ReadIntoSettingsAndNames)
{
    const std::string help_start = cp932("\n格言自動生成 Ver 3.10");
    const std::string invalid = cp932("オプションの指定が違います。\n");
    // The prefix is put before the name as it stands, so it carries its own slash.
    setenv("ZETOENV", "pre/", 1);
    for (const OptionCase& c : option_cases) {
        // Without this a row would start from the settings the row before it left.
        reset_run();
        Outcome outcome = READ;
        std::string message;
        try {
            outcome = parse_options(c.args) ? APPEND : READ;
        } catch (const ProgramEnd& end) {
            // rfind from position 0 can match only at the start. Any other message is taken for
            // help at first, and the comparison with help_start below then catches one that is
            // not.
            outcome = end.message.rfind(invalid, 0) == 0 ? INVALID : HELP;
            EXPECT_EQ(end.status, outcome == INVALID ? 1 : 0) << "a failure, or the help asked for";
            // The help follows the complaint about a wrong option; with the complaint cut off,
            // both endings are held to the same start of the help.
            message = outcome == INVALID ? end.message.substr(invalid.size()) : end.message;
            EXPECT_EQ(message.substr(0, help_start.size()), help_start);
        }
        const Expected& e = c.expected;
        std::string what = describe(c.args);
        EXPECT_EQ(outcome, e.outcome) << what;
        // The program ended partway through the arguments, so the settings are only half read and
        // the row says nothing of them.
        if (outcome == HELP || outcome == INVALID)
            continue;
        EXPECT_EQ(settings.endless, e.settings.endless) << what;
        EXPECT_EQ(settings.one_line_limit, e.settings.one_line_limit) << what;
        EXPECT_EQ(settings.record_mode, e.settings.record_mode) << what;
        EXPECT_EQ(settings.colour, e.settings.colour) << what;
        EXPECT_EQ(settings.collection_named, e.settings.collection_named) << what;
        EXPECT_EQ(settings.frequency, e.settings.frequency) << what;
        EXPECT_EQ(file_names.dictionary_name, e.dictionary) << what;
        EXPECT_EQ(file_names.collection_name, e.collection) << what;
    }
    unsetenv("ZETOENV");
}

TEST(Options, TheHelpShowsTheVersionWithTwoDigitsAfterThePoint)
{
    struct Row {
        const char* version;
        const char* shown;
    };
    // In 3.1.1 the minor number is what stands between the dots, 1, filled up on the right to 10;
    // 05 already has two digits and stays. Without a dot, as in 4, .00 is added.
    for (Row row : {Row{"3.1", "3.10"}, Row{"3.1.1", "3.10"}, Row{"3.12", "3.12"}, Row{"3.05.2", "3.05"},
                    Row{"4", "4.00"}, Row{"10.0", "10.00"}})
        EXPECT_EQ(help_version(row.version), row.shown) << row.version;
}

}  // namespace
