#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

constexpr size_t line_piece = 255;
constexpr size_t read_chunk = 64 * 1024;
constexpr char ctrl_z = 0x1A;

// Appends raw bytes as text mode delivers them; false once a Ctrl-Z ends
// the data.
bool filter_into(std::string& data, const char* p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (p[i] == '\r')
            continue;
        if (p[i] == ctrl_z)
            return false;
        data += p[i];
    }
    return true;
}

// Reads more of the file into data; false when nothing more came.
bool fill(TextFile& file)
{
    if (file.pos > 0 && file.pos == file.data.size()) {
        file.data.clear();
        file.pos = 0;
    }
    while (!file.ended) {
        char buf[read_chunk];
        ssize_t n = ::read(file.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            file.ended = true;
            file.failed = n < 0;
            break;
        }
        size_t before = file.data.size();
        if (!filter_into(file.data, buf, static_cast<size_t>(n)))
            file.ended = true;
        if (file.data.size() > before)
            return true;
    }
    return false;
}

}  // namespace

bool text_open_read(TextFile& file, const std::string& path)
{
    text_close(file);
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    file.fd = fd;
    return true;
}

void text_open_bytes(TextFile& file, std::string_view bytes)
{
    text_close(file);
    filter_into(file.data, bytes.data(), bytes.size());
    file.ended = true;
}

bool text_read_line(TextFile& file, std::string& line)
{
    line.clear();
    for (;;) {
        if (file.pos == file.data.size() && !fill(file))
            return !line.empty();
        size_t want = line_piece - line.size();
        size_t avail = file.data.size() - file.pos;
        size_t n = want < avail ? want : avail;
        const char* start = file.data.data() + file.pos;
        const void* nl = std::memchr(start, '\n', n);
        if (nl)
            n = static_cast<const char*>(nl) - start + 1;
        line.append(start, n);
        file.pos += n;
        if (nl || line.size() == line_piece)
            return true;
    }
}

void text_close(TextFile& file)
{
    if (file.fd >= 0)
        ::close(file.fd);
    file = TextFile{};
}

std::string dos_line_ends(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

bool output_open(OutputFile& file, const std::string& path, OutputMode mode)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == OUTPUT_APPEND ? O_APPEND : 0);
    int fd;
    do
        fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    file = OutputFile{};
    file.fd = fd;
    file.path = path;
    // Devices and pipes have nothing to cut.
    struct stat st;
    file.replacing = mode == OUTPUT_REPLACE && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    return true;
}

long long output_size(const OutputFile& file)
{
    struct stat st;
    if (fstat(file.fd, &st) != 0)
        return -1;
    return st.st_size;
}

bool output_write(OutputFile& file, std::string_view text)
{
    std::string bytes = dos_line_ends(text);
    if (bytes.empty())
        return true;
    long long before = file.replacing ? file.written : output_size(file);
    ssize_t n;
    do
        n = ::write(file.fd, bytes.data(), bytes.size());
    while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(bytes.size())) {
        file.written += n;
        return !file.replacing || ftruncate(file.fd, file.written) == 0;
    }
    // Take a partial text back; on an appended file only if no other
    // program has appended after it since.
    if (file.replacing)
        ftruncate(file.fd, file.written);
    else if (n > 0 && before >= 0 && output_size(file) == before + n)
        ftruncate(file.fd, before);
    return false;
}

bool output_sync(OutputFile& file)
{
    int r;
    do
        r = fsync(file.fd);
    while (r != 0 && errno == EINTR);
    // Character devices and pipes cannot be synced, and need not be.
    return r == 0 || errno == EINVAL || errno == EROFS;
}

bool output_close(OutputFile& file)
{
    if (file.fd < 0)
        return true;
    bool emptied = !file.replacing || file.written > 0 || ftruncate(file.fd, 0) == 0;
    int r = ::close(file.fd);
    file = OutputFile{};
    return r == 0 && emptied;
}

bool cut_file(const std::string& path, long long size, long long expected_size)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || st.st_size != expected_size)
        return false;
    return ::truncate(path.c_str(), size) == 0;
}

bool remove_file(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}
