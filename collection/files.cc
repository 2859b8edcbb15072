#include "collection/files.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

long long now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A regular file of the user's own with one link: nobody else made it, and
// it is reached by no other name.
uid_t user_id()
{
    static const uid_t user = geteuid();
    return user;
}

bool own_regular(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == user_id() && st.st_nlink == 1;
}

// What the program keeps for itself is also writable by nobody else.
bool program_file(const struct stat& st)
{
    return own_regular(st) && !(st.st_mode & 022);
}

// Whether others may change the names in the directory that path's last
// name lives in: writable by the group or others, sticky, or another
// user's.  There a name may be a link or a file planted by someone else.
bool in_shared_directory(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        return true;
    return (st.st_mode & (S_IWGRP | S_IWOTH | S_ISVTX)) != 0 || (st.st_uid != user_id() && st.st_uid != 0);
}

// Takes back what a failed append wrote after size, to a size that was
// measured; a device cannot take anything back.
void take_back(Collection& collection, long long size, bool nothing_written)
{
    collection.as_before = nothing_written || (collection.regular && ftruncate(collection.file.fd, size) == 0);
}

}  // namespace

Descriptor::Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other) {
        close();
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

Descriptor::~Descriptor()
{
    close();
}

bool Descriptor::close()
{
    if (fd < 0)
        return true;
    return ::close(std::exchange(fd, -1)) == 0;
}

bool file_id(int fd, FileId& id)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

bool name_id(const std::string& path, FileId& id)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

bool file_named(const std::string& path, FileId& id)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

bool lock_in_time(int fd, long wait_ms)
{
    // Short steps first: a holder usually lets go within a millisecond.
    long long deadline = now_ms() + wait_ms;
    long step_us = 200;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (now_ms() >= deadline)
            return false;
        struct timespec pause = {0, step_us * 1000};
        nanosleep(&pause, nullptr);
        step_us = step_us < 20000 ? step_us * 2 : step_us;
    }
}

Descriptor open_own_file(const std::string& path, int flags, long long& size)
{
    Descriptor file(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat st;
    if (file.is_open() && (fstat(file.fd, &st) != 0 || !program_file(st)))
        file.close();
    size = file.is_open() ? st.st_size : 0;
    return file;
}

Descriptor open_own_file(const std::string& path, int flags)
{
    long long size;
    return open_own_file(path, flags, size);
}

bool missing_or_own(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? program_file(st) : errno == ENOENT;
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

bool collection_open(Collection& collection, const std::string& path, bool create)
{
    collection = Collection{};
    bool shared = in_shared_directory(path);
    // Read too, where it may be: the end tells where the next record starts.
    int flags = O_APPEND | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0) | (shared ? O_NOFOLLOW : 0);
    mode_t mode = shared ? 0600 : 0666;
    // Made here or already there: a new file's name must reach the disk too.
    Descriptor file(create ? ::open(path.c_str(), O_RDWR | O_EXCL | flags, mode) : -1);
    bool made = file.is_open();
    if (!made)
        file = Descriptor(::open(path.c_str(), O_RDWR | flags, mode));
    if (!file.is_open() && errno == EACCES)
        file = Descriptor(::open(path.c_str(), O_WRONLY | flags, mode));
    struct stat st;
    if (!file.is_open() || fstat(file.fd, &st) != 0)
        return false;
    bool usable = shared ? own_regular(st) : S_ISREG(st.st_mode) || S_ISCHR(st.st_mode);
    if (!usable || fcntl(file.fd, F_SETFL, O_APPEND) != 0)
        return false;
    collection.file = std::move(file);
    collection.regular = S_ISREG(st.st_mode);
    if (made)
        collection.made = path;
    return true;
}

// The sync of a record, and of the name of a collection made for it.
static bool sync_file_and_name(Collection& collection)
{
    // Character devices cannot be synced, and need not be.
    if (fsync(collection.file.fd) != 0 && errno != EINVAL && errno != EROFS)
        return false;
    if (collection.made.empty())
        return true;
    if (!sync_directory_of(collection.made))
        return false;
    collection.made.clear();
    return true;
}

bool collection_lock(Collection& collection, long wait_ms)
{
    return !collection.regular || lock_in_time(collection.file.fd, wait_ms);
}

bool collection_size(const Collection& collection, long long& size)
{
    struct stat st;
    size = 0;
    if (!collection.regular)
        return true;
    if (fstat(collection.file.fd, &st) != 0)
        return false;
    size = st.st_size;
    return true;
}

bool line_start_after(const Collection& collection, long long size, std::string_view& start)
{
    // A file cut short mid-line, by a run killed while writing or by hand,
    // is never cut further: what comes next starts on a new line.
    start = "";
    char last;
    if (size == 0)
        return true;
    if (pread(collection.file.fd, &last, 1, size - 1) != 1)
        return false;
    start = last == '\n' ? "" : last == '\r' ? "\n" : "\r\n";
    return true;
}

bool collection_read(const Collection& collection, long long offset, size_t n, std::string& bytes)
{
    bytes.resize(n);
    size_t got = 0;
    while (got < n) {
        ssize_t r = pread(collection.file.fd, bytes.data() + got, n - got, offset + static_cast<long long>(got));
        if (r < 0)
            return false;
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    bytes.resize(got);
    return true;
}

bool collection_write(Collection& collection, std::string_view bytes, long long size)
{
    // One write, never continued: a record appended by several programs at
    // once must go in whole or be taken back.
    if (bytes.empty())
        return true;
    ssize_t written = ::write(collection.file.fd, bytes.data(), bytes.size());
    if (written == static_cast<ssize_t>(bytes.size()))
        return true;
    take_back(collection, size, written <= 0);
    return false;
}

bool collection_append_locked(Collection& collection, std::string_view text)
{
    long long size;
    std::string_view start;
    if (!collection_size(collection, size) || !line_start_after(collection, size, start))
        return false;
    std::string bytes(start);
    bytes += dos_line_ends(text);
    return collection_write(collection, bytes, size);
}

bool collection_unlock_and_sync(Collection& collection)
{
    if (collection.regular)
        flock(collection.file.fd, LOCK_UN);
    // Synced once the lock has gone, so that runs at once do not wait for
    // each other's disk.  A sync that fails then cannot take the record
    // back, since another may follow it: the run fails, and the record may
    // stand.
    return sync_file_and_name(collection);
}

bool collection_append_text(Collection& collection, std::string_view text, long wait_ms)
{
    if (!collection_lock(collection, wait_ms))
        return false;
    bool written = collection_append_locked(collection, text);
    return collection_unlock_and_sync(collection) && written;
}

bool collection_sync(Collection& collection, long long size)
{
    if (sync_file_and_name(collection))
        return true;
    take_back(collection, size, false);
    return false;
}

bool sync_directory_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    Descriptor file(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!file.is_open())
        return false;
    // Where directories cannot be synced, there is nothing to wait for.
    bool synced = fsync(file.fd) == 0 || errno == EINVAL || errno == EROFS;
    file.close();
    return synced;
}
