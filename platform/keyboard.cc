#include <cerrno>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

const int restoring_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE};

struct Keyboard {
    int fd = 0;
    bool terminal = false;
    bool raw = false;
    bool ended = false;
    struct termios saved;
    char buffer[4096];
    size_t pos = 0;
    size_t len = 0;
};

Keyboard keyboard;

void restore_terminal()
{
    if (keyboard.raw) {
        tcsetattr(keyboard.fd, TCSANOW, &keyboard.saved);
        keyboard.raw = false;
    }
}

extern "C" void restore_and_die(int sig)
{
    restore_terminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

void enter_raw_mode()
{
    if (tcgetattr(keyboard.fd, &keyboard.saved) != 0)
        return;
    struct termios raw = keyboard.saved;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | PARMRK | ISTRIP | INPCK);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Output processing stays: a line feed still shows as CR LF.
    for (int sig : restoring_signals)
        signal(sig, restore_and_die);
    if (tcsetattr(keyboard.fd, TCSAFLUSH, &raw) == 0)
        keyboard.raw = true;
}

// Reads what is there into the buffer; a terminal gives one byte at a time
// so that keys typed ahead after the last one stay for the shell.  False at
// the end of input.
bool fill(bool wait)
{
    if (keyboard.ended)
        return false;
    if (!wait) {
        struct pollfd p = {keyboard.fd, POLLIN, 0};
        int r;
        do
            r = poll(&p, 1, 0);
        while (r < 0 && errno == EINTR);
        if (r <= 0)
            return false;
    }
    size_t want = keyboard.terminal ? 1 : sizeof keyboard.buffer;
    ssize_t n;
    do
        n = ::read(keyboard.fd, keyboard.buffer, want);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        keyboard.ended = true;
        return false;
    }
    keyboard.pos = 0;
    keyboard.len = static_cast<size_t>(n);
    return true;
}

}  // namespace

void keyboard_open(int fd)
{
    keyboard_close();
    keyboard.fd = fd;
    keyboard.terminal = isatty(fd);
    keyboard.ended = false;
    keyboard.pos = keyboard.len = 0;
    if (keyboard.terminal)
        enter_raw_mode();
}

int keyboard_read()
{
    if (keyboard.pos == keyboard.len) {
        // Everything printed is out before the program waits.
        console_flush();
        if (!fill(true))
            return -1;
    }
    return static_cast<unsigned char>(keyboard.buffer[keyboard.pos++]);
}

bool keyboard_waiting()
{
    return keyboard.pos < keyboard.len || fill(false);
}

void keyboard_close()
{
    restore_terminal();
    // Bytes read ahead from a file go back, for whatever reads it next.
    if (keyboard.len > keyboard.pos)
        lseek(keyboard.fd, -static_cast<off_t>(keyboard.len - keyboard.pos), SEEK_CUR);
    keyboard.pos = keyboard.len = 0;
}
