#pragma once
// The files of the collection as the system gives them: descriptors, locks
// waited for a bounded time, files of the user's own, shared directories,
// and the collection appended to by several programs at once.

#include <string>
#include <string_view>
#include <sys/types.h>

// An open file descriptor, closed when it goes.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    bool is_open() const { return fd >= 0; }
    // Closes it now; false when the system reports that what was written
    // did not all arrive.  Nothing open is no failure.
    bool close();
};

// A file as the system knows it, whatever its names.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId& other) const { return dev == other.dev && ino == other.ino; }
};
bool file_id(int fd, FileId& id);
// Of the name itself, not what a link names.
bool name_id(const std::string& path, FileId& id);
// Of the file the name leads to, through links.
bool file_named(const std::string& path, FileId& id);

// An exclusive flock, waited for wait_ms at most (two seconds for users):
// a holder that never lets go (a stopped run, another user's lock on a
// file they can read) makes the run fail, not hang.
bool lock_in_time(int fd, long wait_ms);

// A file of the user's own: opened never through a link or a FIFO, and
// taken only when it is a regular file of the user's, with one link,
// writable by nobody else.  flags are O_RDONLY or O_RDWR, with O_CREAT to
// create a missing one, readable by the user alone.  Not open otherwise.
Descriptor open_own_file(const std::string& path, int flags);
// The same, with the size the file has as it is opened.
Descriptor open_own_file(const std::string& path, int flags, long long& size);
// Whether nothing stands at path, or such a file.
bool missing_or_own(const std::string& path);

// Text as written in text mode: every LF becomes CR LF.
std::string dos_line_ends(std::string_view text);

// A collection, appended to by several programs at once.  Opening follows
// a link the user made, except in a directory others may write to: there
// it takes only a regular file of the user's own with one link, and
// creates it readable by the user alone.  Elsewhere a new collection gets
// 0666 less the umask.  It never blocks on a FIFO, and takes only a
// regular file or a character device such as /dev/null.
struct Collection {
    Descriptor file;
    bool regular = false;
    // After a write or sync that failed: whether the file is as it was
    // before it, what was written taken back or nothing written at all.
    bool as_before = true;
    // Made by this open: its name is synced with the first record's sync.
    std::string made;
};
bool collection_open(Collection& collection, const std::string& path, bool create);
// Holds other appenders off, in time or not at all; a device needs no lock.
bool collection_lock(Collection& collection, long wait_ms);
// Under the lock: the size (0 for a device), and what a text must start
// with to begin on a line of its own after whatever the file ends with;
// false when the system cannot tell: nothing is judged on a figure that
// was not read.
bool collection_size(const Collection& collection, long long& size);
bool line_start_after(const Collection& collection, long long size, std::string_view& start);
// What the collection holds from offset on, at most n bytes; false when it
// cannot be read.
bool collection_read(const Collection& collection, long long offset, size_t n, std::string& bytes);
// Writes bytes as they are, in a single write; false unless all of them
// were written, and then what was written is taken back to size.
bool collection_write(Collection& collection, std::string_view bytes, long long size);
// Appends text with CR LF line ends, locked, on a line of its own, and
// syncs it after the lock has gone; the same in two halves, for a caller
// that holds the lock already.
bool collection_append_text(Collection& collection, std::string_view text, long wait_ms);
bool collection_append_locked(Collection& collection, std::string_view text);
bool collection_unlock_and_sync(Collection& collection);
// To the disk; on a failure what was written after size is taken back.
bool collection_sync(Collection& collection, long long size);
// The directory that path's last name lives in, to the disk: a rename
// there is then kept through a power cut.
bool sync_directory_of(const std::string& path);
