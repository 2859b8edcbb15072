/*
 * Loads whole files through POSIX descriptors and cuts their bytes into lines. A caller can open
 * with file_open_read, pass on the size it gives to file_read_all, and hand the bytes to
 * text_open_bytes, which filters them once. After that text_read_line only moves pos through the
 * finished buffer. No state is kept here between calls: it is in the caller's descriptor, string
 * and TextFile.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

constexpr char ctrl_z = 0x1A;

size_t size_of(const struct stat& st)
{
    return st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
}

}  // namespace

bool file_open_read(int& fd, const std::string& path, size_t& size)
{
    // Not blocking: a FIFO in a file's place opens at once, and is refused.
    // A regular file's reads never take the flag into account.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Also sets fd to -1, so a refused file leaves the caller no stale descriptor.
        file_close(fd);
        return false;
    }
    size = size_of(st);
    return true;
}

OpenFailure open_failure(const std::string& path)
{
    // Opens the path anew, so the answer describes it as it is now; a regular file that opens this
    // time gives OPEN_OTHER.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return OPEN_MISSING;
        return errno == EACCES ? OPEN_DENIED : OPEN_OTHER;
    }
    struct stat st;
    OpenFailure failure = OPEN_OTHER;
    if (fstat(fd, &st) == 0)
        failure = S_ISDIR(st.st_mode) ? OPEN_DIRECTORY : !S_ISREG(st.st_mode) ? OPEN_NOT_REGULAR : OPEN_OTHER;
    file_close(fd);
    return failure;
}

ReadResult file_read_all(int fd, size_t limit, std::string& bytes)
{
    struct stat st;
    return file_read_all(fd, fstat(fd, &st) == 0 ? size_of(st) : 0, limit, bytes);
}

ReadResult file_read_all(int fd, size_t expected, size_t limit, std::string& bytes)
{
    // A buffer of the file's size and one byte more, to see its end: a
    // larger one would cost pages that are never read into.
    bytes.resize(std::min(expected, limit) + 1);
    size_t at = 0;
    for (;;) {
        // For a 10-byte file with expected 10 the buffer is 11: the first read returns 10, the
        // second has one byte of room and returns 0, the end.
        ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0)
            return READ_FAILED;
        at += static_cast<size_t>(n);
        if (at > limit)
            return READ_TOO_LARGE;
        if (n == 0)
            break;
        // A full buffer must grow before the next read, since a read of length 0 would return 0
        // and pass for the end of the file.
        if (at == bytes.size())   // the file grew meanwhile
            bytes.resize(std::min(2 * at, limit + 1));
    }
    bytes.resize(at);
    return READ_OK;
}

void file_close(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

NamedKind what_is_named(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? NAMED_DIRECTORY : NAMED_OTHER;
    return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? NAMED_NOTHING : NAMED_UNKNOWN;
}

bool text_mode_filter(std::string& bytes)
{
    size_t z = bytes.find(ctrl_z);
    if (z != std::string::npos)
        bytes.resize(z);
    char* data = bytes.data();
    size_t kept = 0;
    for (size_t at = 0; at < bytes.size();) {
        const void* cr = std::memchr(data + at, '\r', bytes.size() - at);
        size_t n = (cr ? size_t(static_cast<const char*>(cr) - data) : bytes.size()) - at;
        // The ranges can overlap, hence memmove. In "a\r\nb" the run "a" stays at 0 and "\nb"
        // moves from 2 to 1, leaving 3 bytes; the last run puts at one past the size, which ends
        // the loop.
        std::memmove(data + kept, data + at, n);
        kept += n;
        at += n + 1;
    }
    bytes.resize(kept);
    return z == std::string::npos;
}

void text_open_bytes(TextFile& file, std::string bytes)
{
    text_mode_filter(bytes);
    file.data = std::make_shared<const std::string>(std::move(bytes));
    file.pos = 0;
}

bool text_read_line(TextFile& file, std::string_view& line)
{
    const std::string& data = *file.data;
    if (file.pos == data.size())
        return false;
    const char* start = data.data() + file.pos;
    size_t left = data.size() - file.pos;
    const void* nl = std::memchr(start, '\n', left);
    size_t n = nl ? size_t(static_cast<const char*>(nl) - start) + 1 : left;
    // A view into the shared buffer, line feed included, so an empty line has length 1 and differs
    // from the end of the data.
    line = std::string_view(start, n);
    file.pos += n;
    return true;
}

