#include <cerrno>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

// Every signal whose default action ends the process, and that can be
// caught; SIGXFSZ is ignored (prepare_process), and the write it would
// stop fails instead.
const int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM,
                              SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT, SIGSYS};

struct Keyboard {
    int fd = 0;
    bool terminal = false;
    bool raw = false;
    bool ended = false;
    bool failed = false;   // ended by a read that failed
    struct termios saved;
    struct termios raw_settings;
    char buffer[4096];
    size_t pos = 0;
    size_t len = 0;
};

Keyboard keyboard;

void restore_terminal()
{
    // Not raw first, so that a continue meanwhile does not take it again.
    if (keyboard.raw) {
        keyboard.raw = false;
        tcsetattr(keyboard.fd, TCSANOW, &keyboard.saved);
    }
}

extern "C" void restore_and_die(int sig)
{
    restore_terminal();
    console_reset_colour_now();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Stopped from outside, the program gives the terminal back as it found it,
// and takes it again when it goes on, as full-screen programs do.
extern "C" void stop_and_resume(int)
{
    int saved_errno = errno;
    if (keyboard.raw)
        tcsetattr(keyboard.fd, TCSANOW, &keyboard.saved);
    console_reset_colour_now();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    // Continued: resume has taken the terminal again.
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGTSTP, stop_and_resume);
    errno = saved_errno;
}

// Whatever stopped the program (SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP), the
// shell has had the terminal meanwhile and put its own settings back.
extern "C" void resume(int)
{
    int saved_errno = errno;
    if (keyboard.raw)
        tcsetattr(keyboard.fd, TCSANOW, &keyboard.raw_settings);
    errno = saved_errno;
}

void enter_raw_mode()
{
    if (tcgetattr(keyboard.fd, &keyboard.saved) != 0)
        return;
    struct termios& raw = keyboard.raw_settings;
    raw = keyboard.saved;
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~tcflag_t(IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | PARMRK | ISTRIP | INPCK);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Output processing stays: a line feed still shows as CR LF.
    for (int sig : ending_signals)
        signal(sig, restore_and_die);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        signal(sig, restore_and_die);
    signal(SIGTSTP, stop_and_resume);
    signal(SIGCONT, resume);
    if (tcsetattr(keyboard.fd, TCSAFLUSH, &raw) == 0)
        keyboard.raw = true;
}

// poll, again when a stop and a continue interrupted it.
int poll_for_input(int timeout)
{
    struct pollfd p = {keyboard.fd, POLLIN, 0};
    int r;
    while ((r = poll(&p, 1, timeout)) < 0 && errno == EINTR) {
    }
    return r;
}

// Reads what is there into the buffer; a terminal gives one byte at a time
// so that keys typed ahead after the last one stay for the shell.  False at
// the end of input.
bool fill(bool wait)
{
    if (keyboard.ended)
        return false;
    if (!wait && poll_for_input(0) <= 0)
        return false;
    size_t want = keyboard.terminal ? 1 : sizeof keyboard.buffer;
    ssize_t n;
    for (;;) {
        n = ::read(keyboard.fd, keyboard.buffer, want);
        if (n >= 0)
            break;
        // A signal that interrupted the wait is no key; input left
        // non-blocking by another program is waited for all the same.
        if (errno != EINTR && !(errno == EAGAIN && poll_for_input(-1) > 0))
            break;
    }
    if (n <= 0) {
        keyboard.ended = true;
        keyboard.failed = n < 0;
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
    keyboard.failed = false;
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
            return keyboard.failed ? KEY_FAILED : KEY_END;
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
