#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/test_support.h"

namespace {

// Everything written to writer so far, read from reader: a mark written
// after it comes back last, however late a terminal passes it on.
std::string drain(int reader, int writer)
{
    const std::string mark = "\x7f(end of output)\x7f";
    EXPECT_EQ(write(writer, mark.data(), mark.size()), ssize_t(mark.size()));
    std::string out;
    while (out.size() < mark.size() || out.compare(out.size() - mark.size(), mark.size(), mark) != 0) {
        char buf[4096];
        ssize_t n = read(reader, buf, sizeof buf);
        if (n <= 0) {
            ADD_FAILURE() << "the output ended before its mark";
            return out;
        }
        out.append(buf, size_t(n));
    }
    out.resize(out.size() - mark.size());
    return out;
}

// The console on a pipe or a pseudo-terminal, in a locale; read() gives
// what reached the other end.
struct Output {
    Output(bool on_terminal, const char* locale) : terminal(on_terminal)
    {
        if (terminal)
            EXPECT_EQ(openpty(&reader, &writer, nullptr, nullptr, nullptr), 0);
        else {
            int p[2];
            EXPECT_EQ(pipe(p), 0);
            reader = p[0];
            writer = p[1];
        }
        setenv("LC_ALL", locale, 1);
        console_open(writer);
        unsetenv("LC_ALL");
    }
    ~Output()
    {
        console_open(1);
        close(reader);
        close(writer);
    }
    std::string read()
    {
        console_flush();
        std::string out = drain(reader, writer);
        if (!terminal)
            return out;
        // The terminal shows a line feed as CR LF.
        for (size_t at; (at = out.find("\r\n")) != std::string::npos;)
            out.erase(at, 1);
        return out;
    }
    bool terminal;
    int reader = -1;
    int writer = -1;
};

TEST(Console, OutputFollowsTheLocaleOnTerminalsAndPipesAlike)
{
    const std::string text = cp932("格言\n") + "\x1b[33m" + cp932("開表ソ～");
    for (bool terminal : {false, true}) {
        struct Row {
            const char* locale;
            bool utf8;
        };
        for (Row row : {Row{"C", true}, Row{"POSIX", true}, Row{"ja_JP.SJIS", false}, Row{"ja_JP.eucJP", true},
                        Row{"C.UTF-8", true}, Row{"en_US.utf8", true}, Row{"ja_JP.UTF-8@x", true}}) {
            Output out(terminal, row.locale);
            console_write(text);
            std::string what = std::string(row.locale) + (terminal ? " on a terminal" : " on a pipe");
            // Second bytes that are ASCII letters or a backslash stay in their character.
            EXPECT_EQ(out.read(), row.utf8 ? "格言\n\x1b[33m開表ソ～" : text) << what;
            EXPECT_TRUE(console_close());
            // A terminal whose colour was set gets its own back at the end.
            EXPECT_EQ(out.read(), terminal ? "\x1b[0m" : "") << what;
        }
    }
}

TEST(Console, OutputIsWrittenWhenFlushed)
{
    for (bool terminal : {false, true}) {
        Output out(terminal, "C");
        console_write("x");
        EXPECT_EQ(drain(out.reader, out.writer), "");
        EXPECT_TRUE(console_flush());
        EXPECT_EQ(drain(out.reader, out.writer), "x");
        EXPECT_TRUE(console_close());
        EXPECT_EQ(out.read(), "") << "no colour was set: no reset";
    }
}

TEST(Console, ConversionKeepsCutCharactersAndMarksBadBytes)
{
    Output out(false, "C.UTF-8");
    // A double-byte character cut between two writes is shown whole.
    std::string kaku = cp932("格");
    console_write(kaku.substr(0, 1));
    console_flush();
    console_write(kaku.substr(1) + cp932("言"));
    EXPECT_EQ(out.read(), "格言");

    // Undecodable bytes become U+FFFD; what follows a bad lead byte is read afresh.
    console_write(std::string("\x80" "a\x81 b\xFD\x82\x82", 8));
    EXPECT_EQ(out.read(), "\xEF\xBF\xBD" "a\xEF\xBF\xBD b\xEF\xBF\xBD" "ｂ");

    // A lead byte left at the end is shown when the console closes.
    console_write("\x82");
    EXPECT_EQ(out.read(), "");
    EXPECT_TRUE(console_close());
    EXPECT_EQ(out.read(), "\xEF\xBF\xBD");
}

TEST(Console, TheLocaleIsReadFromItsVariables)
{
    struct Row {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool shift_jis;
    };
    for (Row row : {Row{nullptr, nullptr, nullptr, false}, Row{nullptr, nullptr, "ja_JP.SJIS", true},
                    Row{nullptr, "C", "ja_JP.SJIS", false}, Row{"C", "ja_JP.SJIS", "ja_JP.SJIS", false},
                    Row{"", "ja_JP.SJIS", "C", true},
                    // Its names, in any case, with or without '-' and '_'.
                    Row{"ja_JP.sjis", nullptr, nullptr, true}, Row{"ja_JP.Shift_JIS", nullptr, nullptr, true},
                    Row{"ja_JP.SHIFT-JIS", nullptr, nullptr, true}, Row{"ja_JP.shiftjis@x", nullptr, nullptr, true},
                    Row{"ja_JP.CP932", nullptr, nullptr, true}, Row{"ja_JP.Windows-31J", nullptr, nullptr, true},
                    Row{"ja_JP.WINDOWS_31J", nullptr, nullptr, true}, Row{"ja_JP.MS932", nullptr, nullptr, true},
                    // Everything else is UTF-8 to the console.
                    Row{"ja_JP.eucJP", nullptr, nullptr, false}, Row{"ja_JP.UTF-8", nullptr, nullptr, false},
                    Row{"ja_JP", nullptr, nullptr, false}, Row{"ja_JP.Shift_JISX0213", nullptr, nullptr, false},
                    Row{"en_US.ISO-8859-1", nullptr, nullptr, false}, Row{"SJIS", nullptr, nullptr, false}}) {
        const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
        const char* values[] = {row.lc_all, row.lc_ctype, row.lang};
        for (int i = 0; i < 3; i++)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        EXPECT_EQ(locale_is_shift_jis(), row.shift_jis) << (row.lc_all ? row.lc_all : "-") << " "
                                                        << (row.lc_ctype ? row.lc_ctype : "-") << " "
                                                        << (row.lang ? row.lang : "-");
    }
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        unsetenv(name);
}

TEST(Console, ReportsOutputThatCannotBeWritten)
{
    int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    console_open(fd);
    console_write("lost\n");
    EXPECT_FALSE(console_flush());
    EXPECT_FALSE(console_close());
    console_open(1);
    close(fd);
}

}  // namespace
