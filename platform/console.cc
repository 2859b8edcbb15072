#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

constexpr size_t flush_threshold = 64 * 1024;
constexpr char replacement_character[] = "\xEF\xBF\xBD";
constexpr char colour_reset[] = "\x1b[0m";

struct Console {
    int fd = 1;
    bool terminal = false;
    bool utf8 = false;
    bool colour = false;     // a terminal that shows colour, and colour not refused
    bool coloured = false;   // a colour escape reached the terminal
    std::string pending;     // waiting to be written
    std::string converted;   // scratch for the conversion
    char carry = 0;          // the lead byte of a character cut by a write
    bool carrying = false;
    bool failed = false;
};

Console console;

// Output left non-blocking by another program, or a pipe that is full for
// a moment, is waited for, as keys are.
bool write_all(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t done = ::write(fd, p, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            struct pollfd out = {fd, POLLOUT, 0};
            if (poll(&out, 1, -1) < 0 && errno != EINTR)
                return false;
            continue;
        }
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// The name of a character set as a key: ASCII letters in lower case, with
// no '-' or '_'.
std::string codeset_key(const char* name, size_t n)
{
    std::string key;
    for (size_t i = 0; i < n; i++) {
        char c = name[i];
        if (c == '-' || c == '_')
            continue;
        key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
}

// Colour is for a terminal that says it shows it, unless the user has
// asked for none (NO_COLOR set and not empty).
bool colour_shows(bool terminal)
{
    const char* term = std::getenv("TERM");
    const char* no_colour = std::getenv("NO_COLOR");
    return terminal && term && *term && std::strcmp(term, "dumb") != 0 && !(no_colour && *no_colour);
}

void emit(std::string_view bytes)
{
    if (console.failed || bytes.empty())
        return;
    if (!console.utf8) {
        console.failed = !write_all(console.fd, bytes.data(), bytes.size());
        return;
    }
    std::string joined;
    if (console.carrying) {
        // The cut character is decoded whole.
        console.carrying = false;
        joined = console.carry;
        joined += bytes;
        bytes = joined;
    }
    // The scratch only grows: what it held is written over, never cleared.
    std::string& out = console.converted;
    if (out.size() < cp932_to_utf8_room(bytes.size()))
        out.resize(cp932_to_utf8_room(bytes.size()));
    size_t written;
    if (cp932_to_utf8(bytes, out.data(), written) > 0) {
        console.carry = bytes.back();
        console.carrying = true;
    }
    console.failed = !write_all(console.fd, out.data(), written);
}

}  // namespace

bool locale_is_shift_jis()
{
    // The locale's character set as the C library would choose it, from
    // the variables alone: LC_ALL, else LC_CTYPE, else LANG.
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name && *name)
            break;
    }
    const char* dot = name ? std::strchr(name, '.') : nullptr;
    if (!dot)
        return false;
    std::string key = codeset_key(dot + 1, std::strcspn(dot + 1, "@"));
    for (const char* shift_jis : {"sjis", "shiftjis", "cp932", "windows31j", "ms932"})
        if (key == shift_jis)
            return true;
    return false;
}

void console_open(int fd)
{
    console = Console{};
    console.fd = fd;
    console.terminal = isatty(fd);
    console.utf8 = !locale_is_shift_jis();
    console.colour = colour_shows(console.terminal);
}

void console_write_character(char32_t u)
{
    if (!console.utf8) {
        console_write("\x81\xAC");
        return;
    }
    // Past the conversion, which knows only code page 932.
    console_flush();
    std::string utf8;
    put_utf8(utf8, u);
    if (!console.failed)
        console.failed = !write_all(console.fd, utf8.data(), utf8.size());
}

bool console_is_terminal()
{
    return console.terminal;
}

bool console_shows_colour()
{
    return console.colour;
}

void console_write(std::string_view bytes)
{
    // Only the program's own escapes reach a terminal: it shows the
    // dictionary's control bytes as text.
    if (console.terminal && !console.coloured && !bytes.empty())
        console.coloured = std::memchr(bytes.data(), '\x1b', bytes.size()) != nullptr;
    console.pending.append(bytes);
    if (console.pending.size() >= flush_threshold)
        console_flush();
}

bool console_flush()
{
    if (!console.pending.empty()) {
        emit(console.pending);
        console.pending.clear();
    }
    return !console.failed;
}

bool console_ok()
{
    return !console.failed;
}

bool console_close()
{
    // A lead byte still waiting meets the reset's ESC and shows as U+FFFD.
    if (console.coloured) {
        console.coloured = false;
        console.pending += colour_reset;
    }
    console_flush();
    if (console.carrying) {
        console.carrying = false;
        if (!console.failed)
            console.failed = !write_all(console.fd, replacement_character, 3);
    }
    return !console.failed;
}

void console_reset_colour_now()
{
    if (console.coloured)
        (void)!::write(console.fd, colour_reset, sizeof colour_reset - 1);
}
