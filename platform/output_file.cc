#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// Files the program makes for the user alone to change: a parked maxim must
// not be writable by the group, or append mode would not take it back.
constexpr mode_t own_file_mode = 0644;

// A new file beside path, under a name no other file has.
int create_beside(const std::string& path, std::string& name)
{
    static unsigned serial = 0;
    for (int tries = 0; tries < 100; tries++) {
        name = path + ".new" + std::to_string(getpid()) + "." + std::to_string(serial++);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, own_file_mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// One write, never continued: a record appended by several programs at once
// must go in whole or be taken back.
bool write_in_one(int fd, std::string_view bytes)
{
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Whether what stands at path may be replaced: nothing, or a regular file.
bool replaceable(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT;
}

}  // namespace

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

bool append_open(AppendFile& file, const std::string& path)
{
    file = AppendFile{};
    // Read too, where it may be: the end tells where the next record starts.
    int flags = O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | flags, 0666);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.c_str(), O_WRONLY | flags, 0666);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)) ||
        fcntl(fd, F_SETFL, O_APPEND) != 0) {
        ::close(fd);
        return false;
    }
    file.fd = fd;
    file.regular = S_ISREG(st.st_mode);
    return true;
}

void append_lock(AppendFile& file)
{
    if (file.regular)
        flock(file.fd, LOCK_EX);
}

void append_unlock(AppendFile& file)
{
    if (file.regular)
        flock(file.fd, LOCK_UN);
}

long long append_size(const AppendFile& file)
{
    struct stat st;
    return file.regular && fstat(file.fd, &st) == 0 ? st.st_size : 0;
}

std::string_view line_start_after(const AppendFile& file, long long size)
{
    // A file cut short mid-line, by a run killed while writing or by hand,
    // is never cut further: what comes next starts on a new line.
    char last;
    if (size == 0 || pread(file.fd, &last, 1, size - 1) != 1 || last == '\n')
        return "";
    return last == '\r' ? "\n" : "\r\n";
}

bool append_bytes(AppendFile& file, std::string_view bytes)
{
    return bytes.empty() || write_in_one(file.fd, bytes);
}

bool append_cut(AppendFile& file, long long size)
{
    return !file.regular || ftruncate(file.fd, size) == 0;
}

bool append_text(AppendFile& file, std::string_view text)
{
    append_lock(file);
    long long size = append_size(file);
    std::string bytes(line_start_after(file, size));
    bytes += dos_line_ends(text);
    bool written = append_bytes(file, bytes);
    if (!written)
        append_cut(file, size);
    append_unlock(file);
    return written;
}

bool append_sync(AppendFile& file)
{
    // Character devices cannot be synced, and need not be.
    return fsync(file.fd) == 0 || errno == EINVAL || errno == EROFS;
}

bool append_close(AppendFile& file)
{
    if (file.fd < 0)
        return true;
    int r = ::close(file.fd);
    file = AppendFile{};
    return r == 0;
}

bool replace_open(ReplacedFile& file, const std::string& path)
{
    file = ReplacedFile{};
    if (!replaceable(path))
        return false;
    // The file it replaced the last time, kept beside it to be written over:
    // a new file in its place would free the old one's blocks, which costs
    // a run some tenths of a millisecond on ext4.  Another run at once
    // writes a new file instead.
    file.new_name = path + ".spare";
    file.fd = ::open(file.new_name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, own_file_mode);
    struct stat st;
    file.spare = file.fd >= 0 && fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
                 !(st.st_mode & 022) && flock(file.fd, LOCK_EX | LOCK_NB) == 0;
    if (!file.spare) {
        if (file.fd >= 0)
            ::close(file.fd);
        file.fd = create_beside(path, file.new_name);
        if (file.fd < 0)
            return false;
    }
    file.path = path;
    return true;
}

bool replace_write(ReplacedFile& file, std::string_view text)
{
    std::string bytes = dos_line_ends(text);
    file.written = true;
    if (pwrite(file.fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
        ftruncate(file.fd, off_t(bytes.size())) == 0)
        return true;
    // What takes the old file's place is empty, not cut short.
    (void)!ftruncate(file.fd, 0);
    return false;
}

bool replace_close(ReplacedFile& file)
{
    if (file.fd < 0)
        return true;
    // A run that wrote nothing leaves the file empty, not the spare's old record.
    if (!file.written)
        (void)!ftruncate(file.fd, 0);
    // Append mode holds the old file locked while it moves it away.
    int old = ::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old >= 0)
        flock(old, LOCK_EX);
    // The spare and the old file change places; a new file takes it.
    bool replaced = (file.spare && renameat2(AT_FDCWD, file.new_name.c_str(), AT_FDCWD, file.path.c_str(),
                                             RENAME_EXCHANGE) == 0) ||
                    ::rename(file.new_name.c_str(), file.path.c_str()) == 0;
    if (old >= 0)
        ::close(old);
    replaced = ::close(file.fd) == 0 && replaced;
    if (!replaced && !file.spare)
        ::unlink(file.new_name.c_str());
    file = ReplacedFile{};
    return replaced;
}

bool own_file_open_locked(int& fd, const std::string& path)
{
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool own = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() && !(st.st_mode & 022) &&
               fcntl(fd, F_SETFL, O_RDONLY) == 0 && flock(fd, LOCK_EX) == 0;
    // Locked, it must still be the file of that name: another program may
    // have replaced it or taken it away meanwhile.
    struct stat now;
    if (own && (lstat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino))
        own = false;
    if (!own)
        file_close(fd);
    return own;
}

bool same_file(int fd, int other_fd)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && fstat(other_fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::vector<std::string> files_beside(const std::string& path, const std::string& suffix)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string stem = (slash == std::string::npos ? path : path.substr(slash + 1)) + suffix;
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return names;
    while (struct dirent* e = readdir(d))
        if (std::strncmp(e->d_name, stem.c_str(), stem.size()) == 0)
            names.push_back(path.substr(0, slash + 1) + e->d_name);
    closedir(d);
    return names;
}

bool rename_file(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool remove_file(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}
