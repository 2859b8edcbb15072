// At home on Unix: output in the locale's encoding, dictionaries in UTF-8,
// absolute paths, and the terminal's colour given back.

#include <csignal>
#include <unistd.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver_internal.h"
#include "tests/end_to_end_support.h"

namespace {

// What fixed_dictionary shows, in UTF-8, typed out independently.
const std::string utf8_screen = "\n題名\n\n  猫は夜に眠るのだ。\n\n                    ――夜に\n";
// The same screen with its colours: 33 before the title, 36 before the maxim, 35 before the last
// line. It already ends in the 37 that leaves the text white, so it is compared as it stands,
// while coloured_screen gets white appended first.
const std::string utf8_coloured_screen = ESC + "[33m\n題名\n\n" + ESC + "[36m  猫は夜に眠るのだ。\n\n" + ESC +
                                         "[35m                    ――夜に\n" + ESC + "[37m";
const std::string white = ESC + "[37m";
// Unlike white, which picks a colour, this returns the terminal to its own defaults. on_terminal
// expects it after everything else, and only in coloured output.
const std::string reset = ESC + "[0m";

// A terminal's output processing puts a carriage return before a line feed, so text read back from
// a pseudo-terminal differs from what the program wrote. Expected texts pass through here before
// they are compared with it.
std::string crlf(std::string text)
{
    // The step of 2 passes both the inserted CR and the LF after it. In "a\nb" the LF is found at
    // 1 and moves to 2, and the search goes on at 3; a step of 1 would find the same LF again
    // without end.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
        text.insert(at, "\r");
    return text;
}

// An empty locale takes LC_ALL out of the environment, since run_command removes a variable given
// an empty value. Leaving the variable out of env instead would bring in run_command's own
// default, ja_JP.SJIS.
RunOptions in_locale(const ScratchDir& dir, const std::string& locale, bool terminal)
{
    RunOptions options{.cwd = dir.path, .env = {{"LC_ALL", locale}}};
    options.terminal = terminal;
    return options;
}

// What a terminal shows: its line feeds as CR LF, and when the program set
// a colour, its reset at the end.
std::string on_terminal(const std::string& out, bool coloured)
{
    return crlf(out) + (coloured ? reset : "");
}

TEST(Unix, ColourOnlyWhereItShows)
{
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    RunResult plain = zeto({"/n", "/c"}, {.cwd = dir.path});
    // Ties the /c output to the known screen first, because the uncoloured rows below are compared
    // with plain.out and not with a text of their own.
    ASSERT_EQ(plain.out, fixed_screen);
    enum Output { TERMINAL, PIPE, FILE };
    struct Row {
        const char* what;
        Output output;
        // These words go before the program on env's command line: NAME=value sets a variable,
        // even to nothing, and -u NAME removes it. RunOptions.env could not express the NO_COLOR=
        // and TERM= rows, since an empty value there means removal.
        std::vector<std::string> env;   // as env(1) takes them
        std::vector<std::string> args;
        bool coloured;
    };
    // An empty NO_COLOR counts as not set, so the colour stays, whereas an empty TERM counts like
    // a missing or dumb one and turns it off. On a pipe or in a file the output is plain even
    // without /c.
    for (const Row& row : {
             Row{"a terminal", TERMINAL, {}, {"/n"}, true},
             Row{"a terminal, /c", TERMINAL, {}, {"/n", "/c"}, false},
             Row{"a terminal, NO_COLOR set", TERMINAL, {"NO_COLOR=1"}, {"/n"}, false},
             Row{"a terminal, NO_COLOR empty", TERMINAL, {"NO_COLOR="}, {"/n"}, true},
             Row{"a terminal, TERM=dumb", TERMINAL, {"TERM=dumb"}, {"/n"}, false},
             Row{"a terminal, TERM empty", TERMINAL, {"TERM="}, {"/n"}, false},
             Row{"a terminal, TERM unset", TERMINAL, {"-u", "TERM"}, {"/n"}, false},
             Row{"a pipe", PIPE, {}, {"/n"}, false},
             Row{"a pipe, /c", PIPE, {}, {"/n", "/c"}, false},
             Row{"a file", FILE, {}, {"/n"}, false},
         }) {
        ScratchDir io;
        RunOptions options{.cwd = dir.path, .stdout_path = row.output == FILE ? io / "out" : ""};
        options.terminal = row.output == TERMINAL;
        std::vector<std::string> args = row.env;
        args.push_back(ZETO91_BINARY);
        args.insert(args.end(), row.args.begin(), row.args.end());
        RunResult r = run_command("/usr/bin/env", args, options);
        EXPECT_EQ(r.status, 0) << row.what;
        // With stdout_path set, standard output goes to the file and is not captured, so the file
        // row has to read its bytes from there.
        std::string out = row.output == FILE ? read_file(io / "out") : r.out;
        if (row.output == TERMINAL)
            EXPECT_EQ(out, on_terminal(row.coloured ? coloured_screen + white : plain.out, row.coloured)) << row.what;
        else
            EXPECT_EQ(out, plain.out) << row.what << ": the bytes /c gives";
    }
}

TEST(Unix, OutputIsUtf8UnlessTheLocaleSaysShiftJis)
{
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    struct Row {
        const char* locale;   // empty: none set
        bool utf8;
    };
    // The Shift_JIS names are the exception here: C, POSIX, no locale and even ja_JP.eucJP give
    // UTF-8, so another Japanese encoding does not get its own bytes.
    for (const Row& row : {Row{"", true}, Row{"C", true}, Row{"POSIX", true}, Row{"C.UTF-8", true},
                           Row{"ja_JP.UTF-8", true}, Row{"ja_JP.eucJP", true}, Row{"ja_JP.SJIS", false},
                           Row{"ja_JP.Shift_JIS", false}, Row{"ja_JP.CP932", false}, Row{"ja_JP.Windows-31J", false}}) {
        // The encoding must not depend on where the output goes, while the colour does. The same
        // locale is therefore run on a pipe and on a terminal, with different expected screens.
        for (bool terminal : {false, true}) {
            RunResult r = zeto({"/n"}, in_locale(dir, row.locale, terminal));
            std::string screen = terminal ? (row.utf8 ? utf8_coloured_screen : coloured_screen + white)
                                          : (row.utf8 ? utf8_screen : fixed_screen);
            EXPECT_EQ(r.status, 0) << row.locale;
            EXPECT_EQ(r.out, terminal ? on_terminal(screen, true) : screen)
                << "locale " << row.locale << (terminal ? " on a terminal" : " on a pipe");
        }
    }
}

// The main program reports a bad option with 1 and the help on standard output. The checker
// reports a bad command line with 64, its usage at the end of standard error and nothing on
// standard output.
TEST(Unix, ExitStatusesTellAFailureFromASuccess)
{
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    // The version as the project names it, and as the help shows it.
    const std::string help_start = cp932("\n格言自動生成 Ver ") + help_version(ZETO91_VERSION);
    const std::string check_version = std::string("zeto91-check (zeto91) ") + ZETO91_VERSION + "\n";
    const std::string check_usage = cp932("使い方: zeto91-check [--help] [--version] [--] 辞書ファイル...\n");
    struct Row {
        const char* what;
        const char* program;
        std::vector<std::string> args;
        int status;
        // An empty text here demands that standard output be empty, whereas an empty err below
        // accepts whatever standard error holds.
        std::string out;   // what standard output starts with
        std::string err;   // what standard error ends with
    };
    // The order of arguments matters in two rows: --version before --x succeeds, while --x before
    // --help is still an error. After --, the word -x is taken as a dictionary's name, so the
    // failure is 1 for that file and not 64.
    for (const Row& row : {
             Row{"an unknown option", ZETO91_BINARY, {"/x", "/h"}, 1, bad_option + help_start, ""},
             Row{"an argument that is only a slash", ZETO91_BINARY, {"/e", "/"}, 1, bad_option + help_start, ""},
             Row{"/h", ZETO91_BINARY, {"/h"}, 0, help_start, ""},
             Row{"/H", ZETO91_BINARY, {"-H"}, 0, help_start, ""},
             Row{"/?", ZETO91_BINARY, {"/?"}, 0, help_start, ""},
             Row{"a run", ZETO91_BINARY, {"/n"}, 0, fixed_screen, ""},
             Row{"no dictionary", ZETO91_BINARY, {"/n", "none.dic"}, 1, not_found, ""},
             Row{"the checker's --help", ZETO91_CHECK_BINARY, {"--help"}, 0, check_usage, ""},
             Row{"its --version", ZETO91_CHECK_BINARY, {"--version", "--x"}, 0, check_version, ""},
             Row{"its unknown option", ZETO91_CHECK_BINARY, {"ZETO91.DIC", "--x", "--help"}, 64, "", check_usage},
             Row{"its short option", ZETO91_CHECK_BINARY, {"-h"}, 64, "", check_usage},
             Row{"a lone hyphen", ZETO91_CHECK_BINARY, {"-"}, 64, "", check_usage},
             Row{"no dictionary to check", ZETO91_CHECK_BINARY, {}, 64, "", check_usage},
             Row{"a dictionary after --", ZETO91_CHECK_BINARY, {"--", "-x"}, 1, "-x: ", ""},
             Row{"a dictionary checked", ZETO91_CHECK_BINARY, {"ZETO91.DIC"}, 0, "ZETO91.DIC:", ""},
             Row{"a preview", ZETO91_CHECK_BINARY, {"--show", "2", "--seed=7", "/l", "/r5", "ZETO91.DIC"}, 0, "ZETO91.DIC:", ""},
             Row{"a preview's option without it", ZETO91_CHECK_BINARY, {"--seed", "7", "ZETO91.DIC"}, 64, "",
                 cp932("zeto91-check: --seed、--template、/l、/r は --show と一緒に使います\n") + check_usage},
             Row{"a preview of no number", ZETO91_CHECK_BINARY, {"--show", "x", "ZETO91.DIC"}, 64, "", check_usage},
             Row{"a seed too large", ZETO91_CHECK_BINARY, {"--show=1", "--seed=65536", "ZETO91.DIC"}, 64, "", check_usage},
         }) {
        RunResult r = run_command(row.program, row.args, {.cwd = dir.path});
        EXPECT_EQ(r.status, row.status) << row.what;
        EXPECT_EQ(r.out.substr(0, row.out.size()), row.out) << row.what;
        // An empty prefix matches any output, so the comparison above proves nothing for these
        // rows and the emptiness is checked by itself.
        if (row.out.empty()) {
            EXPECT_EQ(r.out, "") << row.what;
        }
        // The subtraction below is unsigned: 3 bytes of output against 10 expected would wrap to a
        // huge position and make substr throw. The assertion ends the test before that.
        ASSERT_GE(r.err.size(), row.err.size()) << row.what;
        EXPECT_EQ(r.err.substr(r.err.size() - row.err.size()), row.err) << row.what;
    }
    RunResult r = run_command(ZETO91_CHECK_BINARY, {"--version"}, {.cwd = dir.path});
    // The table compares just the start of the output, so further lines after the version would
    // pass there.
    EXPECT_EQ(count_of(r.out, "\n"), 1u) << "one line";
    r = run_command(ZETO91_CHECK_BINARY, {"--help"}, {.cwd = dir.path});
    // The spaces around the number keep a digit inside some other number or word from counting as
    // the status.
    for (const char* status : {"  0 ", "  1 ", "  2 ", "  64 "})
        EXPECT_NE(r.out.find(status), std::string::npos) << "the help gives exit status" << status;
}

TEST(Unix, ADictionaryInUtf8MakesWhatTheSameInCodePage932Makes)
{
    std::string lf = fixed_dictionary_utf8();
    // The search starts from the beginning after each erasure and ends when no CR is left; at gets
    // its value in the condition before the body uses it.
    for (size_t at; (at = lf.find('\r')) != std::string::npos;)
        lf.erase(at, 1);
    struct Row {
        const char* what;
        std::string dictionary;
    };
    // The output stays in code page 932 whatever the dictionary is written in, so one expected
    // screen and one expected record serve the four rows. A byte order mark taken for text would
    // show up as a difference in them.
    for (const Row& row : {
             Row{"code page 932", fixed_dictionary()},
             Row{"UTF-8", fixed_dictionary_utf8()},
             Row{"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + fixed_dictionary_utf8()},
             Row{"UTF-8 with LF", lf},
         }) {
        ScratchDir dir;
        write_file(dir / "ZETO91.DIC", row.dictionary);
        RunResult r = zeto({"/a"}, {.cwd = dir.path});
        EXPECT_EQ(r.status, 0) << row.what;
        EXPECT_EQ(r.out, fixed_screen) << row.what;
        EXPECT_EQ(read_file(dir / "ZETO91.DAT"), fixed_record) << row.what;
    }
}

TEST(Unix, Utf8IsConvertedBeforeTheLoaderCutsItsPieces)
{
    // 120 hiragana: 360 bytes of UTF-8, one piece of 240 bytes in code page 932.
    std::string long_word;
    // At 3 bytes each, a cut at 240 bytes made before the conversion would keep just 80 of the 120
    // characters; converted first, at 2 bytes each, they fit exactly.
    for (int i = 0; i < 120; i++)
        long_word += "あ";
    // A character code page 932 lacks becomes 〓.
    ScratchDir dir;
    // The sections before the last have one entry each, which leaves nothing to chance in what is
    // drawn. In the expected record the long word stands where the template has n, and the second
    // text of the last pair goes on the line below.
    write_file(dir / "ZETO91.DIC", dictionary_text("題", {{"m"}, {"d"}, {"。"}, {long_word}, {"J"}, {"q"}, {"r"},
                                                          {"猫はn", "月🌙"}}));
    RunResult r = zeto({"/a", "/l", "/c"}, {.cwd = dir.path});
    EXPECT_EQ(r.status, 0);
    // The bytes 81 AC are 〓 in code page 932, in the place of the moon emoji. The 月 before it must
    // survive, so one unknown character does not cost the rest of its text.
    EXPECT_EQ(read_file(dir / "ZETO91.DAT"), cp932("猫は" + long_word + "。\r\n\r\n") + std::string(18, ' ') +
                                                 cp932("月") + "\x81\xAC" + "\r\n\r\n\r\n");
}

TEST(Unix, AnAbsolutePathLastNamesTheDictionary)
{
    // This directory, where the program runs, holds no dictionary, so a screen with the maxim can
    // come only from the path given.
    ScratchDir dir;
    ScratchDir elsewhere;
    write_file(elsewhere / "mine.dic", fixed_dictionary());
    const std::string mine = elsewhere / "mine.dic";
    // The "not last" row needs a path whose second byte is no option. Under /tmp that byte is t,
    // which is unknown as wanted; under /home it would be h, a real option, and the row would
    // expect the wrong result.
    if (std::string("elfanAcrhH?").find(mine[1]) != std::string::npos)
        GTEST_SKIP() << "scratch directories whose second byte is an option";
    // A name that stat cannot look at, though something is there: a link to
    // itself (ELOOP).  A name too long for any file is certainly nothing.
    ASSERT_EQ(symlink("loop", (elsewhere / "loop").c_str()), 0);
    // Linux file systems commonly allow 255 bytes in one name, so looking up 300 fails with
    // ENAMETOOLONG and not with the usual "no such file".
    const std::string too_long = elsewhere / std::string(300, 'x');
    struct Row {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    for (const Row& row : {
             Row{"alone", {mine}, 0, fixed_screen},
             Row{"after options", {"/c", "/n", mine}, 0, fixed_screen},
             // Not last, an option by its second byte: /tmp/... is the
             // unknown option t.
             Row{"not last: an option", {mine, "/n"}, 1, bad_option},
             // Last, a path whatever is there.
             Row{"no such file: the dictionary", {"/n", elsewhere / "missing.dic"}, 1, not_found},
             Row{"under a file: the dictionary", {"/n", mine + "/x"}, 1, not_found},
             Row{"a directory: the dictionary", {"/n", elsewhere.path}, 1, not_found},
             Row{"a link to itself: the dictionary", {"/n", elsewhere / "loop"}, 1, not_found},
             Row{"a name too long: the dictionary", {"/n", too_long}, 1, not_found},
         }) {
        RunResult r = zeto(row.args, {.cwd = dir.path});
        EXPECT_EQ(r.status, row.status) << row.what;
        EXPECT_EQ(r.out.substr(0, row.out.size()), row.out) << row.what;
    }
}

// However the run ends, the reset must come once and as the last thing written: after a message,
// after a key that quits, and when SIGTERM ends the program.
TEST(Unix, TheTerminalGetsItsOwnColourBackAtEveryEnd)
{
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    const std::string prompt_colour = ESC + "[34m";
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
        // Zero stands for no signal. A death by signal is reported by run_command as 128 plus its
        // number, so SIGTERM, 15, is expected as 143.
        int signal;
        int status;
        std::string end;   // what the output ends with
    };
    for (const Row& row : {
             Row{"a single maxim", {"/n"}, "", 0, 0, ESC + "[37m" + reset},
             Row{"q", {"/e", "/n"}, "q", 0, 0, ESC + "[37m" + reset},
             Row{"Escape", {"/e", "/n"}, "x\x1b", 0, 0, ESC + "[37m" + reset},
             Row{"a message after the colour", {"/a", "/f/dev/full"}, "", 0, 1, crlf(collection_not_written) + reset},
             Row{"a signal in endless mode", {"/e", "/n"}, "x", SIGTERM, 128 + SIGTERM, prompt_colour},
         }) {
        RunOptions options = in_locale(dir, "ja_JP.SJIS", true);
        options.input = row.keys;
        // Keys are typed one at a time, each when this colour appears once more, and a signal
        // follows the last key. In the SIGTERM row x answers the first prompt and the signal
        // arrives at the second, while the program waits for a key.
        options.cue = prompt_colour;
        if (row.signal)
            options.signals = {row.signal};
        RunResult r = zeto(row.args, options);
        EXPECT_EQ(r.status, row.status) << row.what;
        std::string end = row.signal ? reset : row.end;
        ASSERT_GE(r.out.size(), end.size()) << row.what;
        EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << row.what << ": " << r.out;
        // find gives the first reset, so its being at the very end also proves that there is no
        // earlier one.
        EXPECT_EQ(r.out.find(reset), r.out.size() - reset.size()) << row.what << ": once, at the end";
    }

    // No colour, no escape at all.
    RunResult r = zeto({"/c", "/e", "/n"}, [&] {
        RunOptions options = in_locale(dir, "ja_JP.SJIS", true);
        options.input = "q";
        // With /c there is no prompt colour to wait for, so the prompt's own words are the cue, in
        // code page 932 because the output is.
        options.cue = cp932("ください");
        return options;
    }());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(Unix, NoCharacterSetConverterIsLoadedAtRunTime)
{
    ASSERT_TRUE(file_exists(strace_program)) << "this test needs strace (apt-get install strace)";
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    // The dictionary is in code page 932 and the output in UTF-8, so the run cannot do without a
    // conversion.
    RunOptions options = in_locale(dir, "C.UTF-8", true);
    // LeakSanitizer cannot work in a process that is being traced and would make a sanitized build
    // fail under strace. Other builds ignore the variable.
    options.env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
    Trace traced = {.path = dir / "trace", .calls = "open,openat", .follow = true};
    RunResult r = run_command(strace_program, strace_words(traced, ZETO91_BINARY, {"/n"}), options);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("猫は夜に眠るのだ。"), std::string::npos) << r.out;
    std::string trace = read_file(dir / "trace");
    // Shows that the trace did record the program's opens; without that, the two absences below
    // would also hold for an empty trace.
    EXPECT_NE(trace.find("ZETO91.DIC"), std::string::npos) << trace;
    // glibc's iconv loads its converters from a gconv directory, and setlocale reads locale data
    // under /usr/lib/locale. An open of either would make the program depend on what is installed.
    EXPECT_EQ(trace.find("gconv"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("/usr/lib/locale"), std::string::npos) << trace;
}

// A key read that a signal interrupts is made again; one that fails ends
// the loop, and the run fails.  The fault goes into the first read of the
// keys, on a pipe that holds x and q: two maxims when the read is made
// again, one when it fails.
TEST(Unix, AKeyReadInterruptedIsMadeAgainAndOneThatFailsEndsTheRun)
{
    const char* strace = "/usr/bin/strace";
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    RunOptions options = {.cwd = dir.path, .env = {{"ASAN_OPTIONS", "detect_leaks=0"}}, .input = "xq"};
    const std::vector<std::string> args = {"/e", "/n", "/c"};
    std::vector<std::string> words = {"-o", dir / "trace", "-e", "trace=read", ZETO91_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    // A first run without a fault, to learn which read is the first of the keys. It must succeed,
    // or the number taken from its trace would mean nothing.
    ASSERT_EQ(run_command(strace, words, options).status, 0);
    int first_key_read = 0;
    // nth counts reads of any descriptor, as strace's when= does, so reads made while the program
    // starts and loads its dictionary are included. With three of those before it, the first read
    // of descriptor 0 would be number 4.
    for (const TracedCall& call : read_trace(dir / "trace"))
        if (call.name == "read" && call.line.rfind("read(0,", 0) == 0 && first_key_read == 0)
            first_key_read = call.nth;
    // Zero means that no read of standard input was found, and then there is no call to put the
    // fault into.
    ASSERT_GT(first_key_read, 0);

    struct Row {
        const char* error;
        int status;
        size_t maxims;
    };
    // The first maxim appears before any key is read. After EINTR the repeated read gets x, which
    // brings a second maxim, and then q ends the run with 0; after EIO or EBADF the first maxim is
    // the last and the status is 1.
    for (Row row : {Row{"EINTR", 0, 2}, Row{"EIO", 1, 1}, Row{"EBADF", 1, 1}}) {
        // A plain number after when= hits that one call, so a repeated read goes through. The
        // program's arguments and input are those of the first run, so that the number still
        // points at the same read.
        words = {"-o", "/dev/null", "-e", "trace=read", "-e",
                 std::string("inject=read:error=") + row.error + ":when=" + std::to_string(first_key_read),
                 ZETO91_BINARY};
        words.insert(words.end(), args.begin(), args.end());
        RunResult r = run_command(strace, words, options);
        EXPECT_EQ(r.status, row.status) << row.error;
        EXPECT_EQ(count_of(r.out, fixed_maxim), row.maxims) << row.error;
    }
}

}  // namespace
