#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/test_support.h"

namespace {

std::string drain(int fd)
{
    std::string out;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            return out;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return out;
        out.append(buf, n);
    }
}

// A pseudo-terminal in the given locale; the test writes to its slave side
// and reads what the terminal would show from the master.
struct Terminal {
    explicit Terminal(const char* locale)
    {
        EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        setenv("LC_ALL", locale, 1);
        console_open(slave);
    }
    ~Terminal()
    {
        console_open(1);
        unsetenv("LC_ALL");
        close(master);
        close(slave);
    }
    int master = -1;
    int slave = -1;
};

TEST(Console, NotATerminalGetsTheBytesUnchanged)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    console_open(p[1]);
    std::string bytes = cp932("格言\n") + "\x1b[33m" + std::string("\x80\xFF\x81", 3);
    console_write(bytes);
    EXPECT_EQ(drain(p[0]), "") << "buffered until flushed";
    EXPECT_TRUE(console_flush());
    EXPECT_EQ(drain(p[0]), bytes);
    console_open(1);
    close(p[0]);
    close(p[1]);
}

TEST(Console, UtfEightTerminalShowsConvertedText)
{
    Terminal term("C.UTF-8");
    console_write(cp932("辞書") + "\x1b[36m" + "\n");
    EXPECT_EQ(drain(term.master), "辞書\x1b[36m\r\n") << "written at once, LF shown as CR LF";

    // A double-byte character cut between two writes is shown whole.
    std::string kaku = cp932("格");
    console_write(kaku.substr(0, 1));
    console_write(kaku.substr(1) + cp932("言"));
    EXPECT_EQ(drain(term.master), "格言");

    // Undecodable bytes become U+FFFD; the ASCII after a bad lead byte stays.
    console_write(std::string("\x80" "a\x81 b", 5));
    EXPECT_EQ(drain(term.master), "\xEF\xBF\xBD" "a\xEF\xBF\xBD b");

    // Second bytes that are ASCII letters or backslash decode as part of the character.
    console_write(cp932("開表ソ～"));
    EXPECT_EQ(drain(term.master), "開表ソ～");

    // A lead byte left at the end is shown when the console closes.
    console_write("\x82");
    EXPECT_EQ(drain(term.master), "");
    EXPECT_TRUE(console_close());
    EXPECT_EQ(drain(term.master), "\xEF\xBF\xBD");
}

TEST(Console, OtherTerminalsGetTheBytesUnchanged)
{
    Terminal term("C");
    std::string bytes = cp932("格言");
    console_write(bytes + "\n");
    EXPECT_EQ(drain(term.master), bytes + "\r\n");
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
