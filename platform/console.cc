#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

constexpr size_t flush_threshold = 64 * 1024;
constexpr char replacement_character[] = "\xEF\xBF\xBD";

struct Console {
    int fd = 1;
    bool terminal = false;
    iconv_t to_utf8 = (iconv_t)-1;
    std::string pending;   // waiting to be written
    std::string carry;     // the first byte of a double-byte character cut by a write
    bool failed = false;
    bool capturing = false;
    std::string captured;
};

Console console;

bool write_all(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t done = ::write(fd, p, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

bool locale_is_utf8()
{
    if (!std::setlocale(LC_CTYPE, ""))
        return false;
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Code page 932 to UTF-8.  An undecodable byte shows as U+FFFD; a lead byte
// at the very end waits in carry for the next text.
void convert(std::string_view bytes, std::string& out)
{
    std::string in = console.carry;
    in.append(bytes);
    console.carry.clear();
    char* ip = in.data();
    size_t in_left = in.size();
    while (in_left > 0) {
        char buf[4096];
        char* op = buf;
        size_t out_left = sizeof buf;
        size_t r = iconv(console.to_utf8, &ip, &in_left, &op, &out_left);
        int err = errno;
        out.append(buf, op - buf);
        if (r != (size_t)-1 || err == E2BIG)
            continue;
        if (err == EINVAL) {
            console.carry.assign(ip, in_left);
            break;
        }
        out += replacement_character;
        ip++;
        in_left--;
    }
}

void emit(std::string_view bytes)
{
    if (console.failed)
        return;
    if (console.to_utf8 != (iconv_t)-1) {
        std::string text;
        convert(bytes, text);
        if (!write_all(console.fd, text.data(), text.size()))
            console.failed = true;
    } else if (!write_all(console.fd, bytes.data(), bytes.size())) {
        console.failed = true;
    }
}

}  // namespace

void console_open(int fd)
{
    if (console.to_utf8 != (iconv_t)-1)
        iconv_close(console.to_utf8);
    console = Console{};
    console.fd = fd;
    console.terminal = isatty(fd);
    if (console.terminal && locale_is_utf8())
        console.to_utf8 = iconv_open("UTF-8", "CP932");
}

void console_write(std::string_view bytes)
{
    if (console.capturing) {
        console.captured.append(bytes);
        return;
    }
    if (console.terminal) {
        emit(bytes);
        return;
    }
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
    console_flush();
    if (!console.carry.empty()) {
        console.carry.clear();
        if (!console.failed && !write_all(console.fd, replacement_character, 3))
            console.failed = true;
    }
    return !console.failed;
}

void console_capture_start()
{
    console.capturing = true;
    console.captured.clear();
}

std::string console_capture_take()
{
    console.capturing = false;
    return std::move(console.captured);
}
