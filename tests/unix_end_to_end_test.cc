// At home on Unix: output in the locale's encoding, dictionaries in UTF-8,
// absolute paths, and the terminal's colour given back.

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_support.h"

namespace {

// What fixed_dictionary shows, in UTF-8, typed out independently.
const std::string utf8_screen = ESC + "[33m\n題名\n\n" + ESC + "[36m  猫は夜に眠るのだ。\n\n" + ESC +
                                "[35m                    ――夜に\n" + ESC + "[37m";
const std::string reset = ESC + "[0m";

std::string crlf(std::string text)
{
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
        text.insert(at, "\r");
    return text;
}

RunOptions in_locale(const ScratchDir& dir, const std::string& locale, bool terminal)
{
    RunOptions options{.cwd = dir.path, .env = {{"LC_ALL", locale}}};
    options.terminal = terminal;
    return options;
}

TEST(Unix, OutputFollowsTheLocaleOnPipesAndTerminals)
{
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    struct Row {
        const char* locale;
        bool terminal;
        std::string out;
    };
    for (const Row& row : {
             Row{"C", false, fixed_screen + ESC + "[37m"},
             Row{"C.UTF-8", false, utf8_screen},
             Row{"C", true, crlf(fixed_screen + ESC + "[37m") + reset},
             Row{"C.UTF-8", true, crlf(utf8_screen) + reset},
         }) {
        RunResult r = zeto({"/n"}, in_locale(dir, row.locale, row.terminal));
        EXPECT_EQ(r.status, 0) << row.locale << row.terminal;
        EXPECT_EQ(r.out, row.out) << row.locale << (row.terminal ? " on a terminal" : " on a pipe");
    }
}

TEST(Unix, ADictionaryInUtf8MakesWhatTheSameInCodePage932Makes)
{
    std::string lf = fixed_dictionary_utf8();
    for (size_t at; (at = lf.find('\r')) != std::string::npos;)
        lf.erase(at, 1);
    struct Row {
        const char* what;
        std::string dictionary;
    };
    for (const Row& row : {
             Row{"code page 932", fixed_dictionary()},
             Row{"UTF-8", fixed_dictionary_utf8()},
             Row{"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + fixed_dictionary_utf8()},
             Row{"UTF-8 with LF", lf},
         }) {
        ScratchDir dir;
        write_file(dir / "ZETO91.DIC", row.dictionary);
        RunResult r = zeto({"/a"}, in_locale(dir, "C", false));
        EXPECT_EQ(r.status, 0) << row.what;
        EXPECT_EQ(r.out, fixed_screen + ESC + "[37m") << row.what;
        EXPECT_EQ(read_file(dir / "ZETO91.DAT"), fixed_record) << row.what;
    }
}

TEST(Unix, Utf8IsConvertedBeforeTheLoaderCutsItsPieces)
{
    // 120 hiragana: 360 bytes of UTF-8, one piece of 240 bytes in code page 932.
    std::string long_word;
    for (int i = 0; i < 120; i++)
        long_word += "あ";
    // A character code page 932 lacks becomes 〓.
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", dictionary_text("題", {{"m"}, {"d"}, {"。"}, {long_word}, {"J"}, {"q"}, {"r"},
                                                          {"猫はn", "月🌙"}}));
    RunResult r = zeto({"/a", "/l", "/c"}, in_locale(dir, "C", false));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "ZETO91.DAT"), cp932("猫は" + long_word + "。\r\n\r\n") + std::string(18, ' ') +
                                                 cp932("月") + "\x81\xAC" + "\r\n\r\n\r\n");
}

TEST(Unix, AnAbsolutePathLastNamesTheDictionary)
{
    ScratchDir dir;
    ScratchDir elsewhere;
    write_file(elsewhere / "mine.dic", fixed_dictionary());
    const std::string mine = elsewhere / "mine.dic";
    if (std::string("elfanAcrhH?").find(mine[1]) != std::string::npos)
        GTEST_SKIP() << "scratch directories whose second byte is an option";
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string out;
    };
    for (const Row& row : {
             Row{"alone", {mine}, fixed_screen + ESC + "[37m"},
             Row{"after options", {"/c", "/n", mine}, cp932("\n題名\n\n  猫は夜に眠るのだ。\n\n") +
                                                          std::string(20, ' ') + cp932("――夜に\n")},
             // Options by their second byte: /tmp/... is the unknown option t.
             Row{"not last: an option", {mine, "/n"}, bad_option},
             Row{"no such file: an option", {"/n", elsewhere / "missing.dic"}, bad_option},
         }) {
        RunResult r = zeto(row.args, in_locale(dir, "C", false));
        EXPECT_EQ(r.status, 0) << row.what;
        EXPECT_EQ(r.out.substr(0, row.out.size()), row.out) << row.what;
    }
}

TEST(Unix, TheTerminalGetsItsOwnColourBackAtEveryEnd)
{
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    const std::string prompt_colour = ESC + "[34m";
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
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
        RunOptions options = in_locale(dir, "C", true);
        options.input = row.keys;
        options.cue = prompt_colour;
        if (row.signal)
            options.signals = {row.signal};
        RunResult r = zeto(row.args, options);
        EXPECT_EQ(r.status, row.status) << row.what;
        std::string end = row.signal ? reset : row.end;
        ASSERT_GE(r.out.size(), end.size()) << row.what;
        EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << row.what << ": " << r.out;
        EXPECT_EQ(r.out.find(reset), r.out.size() - reset.size()) << row.what << ": once, at the end";
    }

    // No colour, no escape at all.
    RunResult r = zeto({"/c", "/e", "/n"}, [&] {
        RunOptions options = in_locale(dir, "C", true);
        options.input = "q";
        options.cue = cp932("ください");
        return options;
    }());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(Unix, NoCharacterSetConverterIsLoadedAtRunTime)
{
    const char* strace = "/usr/bin/strace";
    ASSERT_TRUE(file_exists(strace)) << "this test needs strace (apt-get install strace)";
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    RunOptions options = in_locale(dir, "C.UTF-8", true);
    options.env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
    RunResult r = run_command(strace, {"-f", "-o", dir / "trace", "-e", "trace=open,openat", ZETO91_BINARY, "/n"},
                              options);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("猫は夜に眠るのだ。"), std::string::npos) << r.out;
    std::string trace = read_file(dir / "trace");
    EXPECT_NE(trace.find("ZETO91.DIC"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("gconv"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("/usr/lib/locale"), std::string::npos) << trace;
}

}  // namespace
