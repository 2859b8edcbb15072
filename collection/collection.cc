#include "collection/collection.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/format_text.h"
#include "base/program_end.h"
#include "collection/claim.h"
#include "collection/files.h"
#include "messages/messages.h"
#include "platform/platform.h"

// The temporary file and the collection: how a kept maxim lands once.
//
// Files.  Beside the temporary file ($$ZETO91.TMP) stand its lock (.lock),
// never renamed or removed; its spare (.spare), the next temporary file
// being written; and claims (.claim<dev>.<ino>.<start>), each a temporary
// file taken by append mode for one collection, whose header line is that
// collection's absolute path and whose name says where in it the record
// starts (the device and inode are only a hint).  A claim given back when
// the temporary file's name was taken meanwhile is bound to no collection
// (.claimfree...).  The temporary file, the spare and the claims change
// only under the temporary file's lock.
//
// Lock order: the temporary file's lock, then the collection's.  Neither
// is waited for longer than the run's lock wait; a lock not had is the
// failure of the file it guards, except for a claim, which is left for a
// later run.
//
// A single run checks at start-up that the lock and the spare can be had
// (where its warning belongs), lets them go, and after the maxim is shown
// takes the lock, writes the spare, exchanges it with the temporary file
// and lets the lock go.  Only a record written whole is exchanged in: a
// run that fails leaves the temporary file as it was.
//
// Append mode takes the lock and finishes the claims on this run's
// collection, then those bound to none, then the temporary file: each
// under the collection's lock, it rewrites the maxim (through the spare
// and an exchange) to name the collection's path, renames it to a claim
// saying where the record starts, syncs the directory, lets the first lock
// go, appends the record in one write, syncs it and removes the claim.  A
// device, which cannot be read back, gets the record straight from the
// temporary file, with the lock held until that file is removed.
//
// A kept record (a, /a) finishes the claims on its collection first,
// under both locks, so that it can never stand where a claim would take
// it for its own.  Claims are listed before the lock, because finishing
// them needs the temporary file's lock, which comes first; listed again
// under the collection's lock for one made meanwhile by an append killed
// before it wrote.  The record is synced once the lock has gone.
//
// A claim is judged (judge_claim) by what its collection holds where the
// record was to start: there whole, done; a write of it cut short at a
// page boundary ending the file, the rest is added; else the whole record
// goes at the end on a line of its own, under a claim renamed to say so.
// Claims on one collection are finished latest first, so that one that
// starts at the end is judged there before another is appended after it.
//
// Failures.  Nothing is judged on a size or an end that was not read: such
// a failure ends the run with the file's message, nothing written or cut,
// every claim kept.  A failed append is taken back to the size measured
// before it, and its maxim given back: to the temporary file's name when
// free, or else bound to no collection.  A failure after the sync leaves
// the record where it is and the claim to be found done.
//
// A kill at any point leaves the maxim parked, claimed, or in the
// collection, and the next append into that collection finishes a claim
// once.  A power cut loses no maxim that was reported kept: each kept
// record and each claim's rename is synced before the run goes on, and so
// is the name of a collection made for a record.  The parked maxim of a
// default run is not synced (it is not yet kept), and a kill while writing
// to a device may repeat the record there.

namespace {

// Far more than any maxim: a temporary file is read whole.
constexpr size_t temporary_size_limit = 16 << 20;
constexpr char temporary_file_name[] = "$$ZETO91.TMP";
constexpr char spare_suffix[] = ".spare";
constexpr char lock_suffix[] = ".lock";
constexpr char claim_suffix[] = ".claim";

std::string temporary_name(const CollectionRun& run)
{
    return run.prefix + temporary_file_name;
}

// What open_recording opened: the collection, or the temporary file's
// lock and spare, and the header a parked record goes behind.
struct Recording {
    RecordTarget target = TARGET_NONE;
    std::string temporary_name;
    std::string header;
    Collection collection;
    long lock_wait_ms = 0;
    Descriptor temporary_lock;
    Descriptor spare;
    long long spare_size = 0;
    // Only a record written whole takes the temporary file's place.
    bool spare_whole = false;
};
Recording recording;

// A collection name that would break the temporary file's header line, or
// send the maxim elsewhere than the name shows: a control byte.
bool unusable_name(const std::string& name)
{
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

const char* not_written_message()
{
    return recording.target == TARGET_TEMPORARY ? msg_temporary_not_written : msg_collection_not_written;
}

Descriptor take_temporary_lock(const std::string& temporary, long wait_ms)
{
    Descriptor lock = open_own_file(temporary + lock_suffix, O_RDWR | O_CREAT);
    if (lock.is_open() && !lock_in_time(lock.fd, wait_ms))
        lock.close();
    return lock;
}

// Under the lock: the spare, which nothing else uses then.  Whatever else
// stands at its name is taken away, only the name: a linked file stays
// as it is.
Descriptor open_spare(const std::string& temporary, long long& size)
{
    std::string name = temporary + spare_suffix;
    Descriptor file = open_own_file(name, O_RDWR | O_CREAT, size);
    if (!file.is_open() && ::unlink(name.c_str()) == 0)
        file = open_own_file(name, O_RDWR | O_CREAT | O_EXCL, size);
    // The user's alone to read, whatever an earlier version left there.
    if (file.is_open() && fchmod(file.fd, 0600) != 0)
        file.close();
    return file;
}

// At start-up, where the warning belongs: whether the lock and the spare
// can be had.  Both are let go again; the lock is held only from writing
// the spare to exchanging it, after the maxim has been shown, so that a
// run that reads a long dictionary or waits on its output holds nobody up.
bool open_temporary(Recording& r, long wait_ms)
{
    Descriptor lock = take_temporary_lock(r.temporary_name, wait_ms);
    long long size;
    return lock.is_open() && missing_or_own(r.temporary_name) && open_spare(r.temporary_name, size).is_open();
}

bool write_spare(Recording& r, std::string_view text)
{
    r.temporary_lock = take_temporary_lock(r.temporary_name, r.lock_wait_ms);
    if (!r.temporary_lock.is_open() || !missing_or_own(r.temporary_name))
        return false;
    r.spare = open_spare(r.temporary_name, r.spare_size);
    if (!r.spare.is_open())
        return false;
    std::string bytes = dos_line_ends(text);
    long long size = static_cast<long long>(bytes.size());
    // Written over from the start: only a longer old record needs cutting.
    r.spare_whole = pwrite(r.spare.fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(size) &&
                    (r.spare_size <= size || ftruncate(r.spare.fd, size) == 0);
    return r.spare_whole;
}

// The spare and the temporary file change places, or the spare takes the
// name where the system cannot exchange.  A run that wrote no whole record
// (it failed on its dictionary, or writing failed and said so) leaves the
// temporary file as it was.
bool replace_temporary(Recording& r)
{
    if (!r.temporary_lock.is_open())
        return true;
    bool closed = r.spare.close();
    if (!r.spare_whole) {
        r.temporary_lock.close();
        return true;
    }
    const std::string& name = r.temporary_name;
    std::string spare_name = name + spare_suffix;
    bool replaced =
        closed && (renameat2(AT_FDCWD, spare_name.c_str(), AT_FDCWD, name.c_str(), RENAME_EXCHANGE) == 0 ||
                  ((errno == ENOENT || errno == EINVAL || errno == ENOSYS) &&
                   ::rename(spare_name.c_str(), name.c_str()) == 0));
    r.temporary_lock.close();
    return replaced;
}

// ---- Append mode

// A temporary file (or a claim) read whole, as text mode reads it: every
// CR dropped, the first Ctrl-Z ends it.  The header names the collection
// it was written for; the record is as the collection gets it, with CR LF
// line ends.
struct TemporaryText {
    std::string header;
    std::string record;
};

bool read_temporary(int fd, TemporaryText& text)
{
    std::string bytes;
    if (file_read_all(fd, temporary_size_limit, bytes) != READ_OK)
        return false;
    text_mode_filter(bytes);
    size_t nl = bytes.find('\n');
    text.header = bytes.substr(0, std::min(nl, bytes.find('\0')));
    text.record = nl == std::string::npos ? "" : dos_line_ends(std::string_view(bytes).substr(nl + 1));
    return true;
}

// A name given with /f in this run wins over the header's.
std::string target_name(const TemporaryText& text, const CollectionRun& run)
{
    return !text.header.empty() && !run.collection_named ? text.header : run.collection_name;
}

std::string claim_name(const std::string& temporary, const FileId& id, long long start)
{
    return temporary + claim_suffix + std::to_string(id.dev) + "." + std::to_string(id.ino) + "." +
           std::to_string(start);
}

// A claim given back when the temporary file's name was taken meanwhile:
// bound to no collection, and finished by the next append into any.
constexpr char unbound_mark[] = "free.";

std::string unbound_claim_name(const std::string& temporary)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return temporary + claim_suffix + unbound_mark + std::to_string(getpid()) + "." + std::to_string(now.tv_sec) +
           "." + std::to_string(now.tv_nsec);
}

struct Claim {
    std::string path;
    bool bound = true;
    FileId collection;
    long long start = 0;
};

// A claim's name read back; false for any other name.
bool parse_claim(const std::string& temporary, const std::string& path, Claim& claim)
{
    std::string rest = path.substr(temporary.size() + sizeof claim_suffix - 1);
    if (rest.rfind(unbound_mark, 0) == 0) {
        claim = {path, false, {}, 0};
        return true;
    }
    unsigned long long numbers[3];
    const char* at = rest.c_str();
    for (int i = 0; i < 3; i++) {
        if (*at < '0' || *at > '9')
            return false;
        char* end;
        errno = 0;
        numbers[i] = std::strtoull(at, &end, 10);
        if (errno != 0 || *end != (i < 2 ? '.' : '\0'))
            return false;
        at = end + (i < 2);
    }
    claim = {path, true, {static_cast<dev_t>(numbers[0]), static_cast<ino_t>(numbers[1])},
             static_cast<long long>(numbers[2])};
    return claim.start >= 0;
}

// The names beside the temporary file that begin with its own name and
// then suffix; false when the directory cannot be read to its end.  A
// directory that is not there holds none.
bool names_beside(const std::string& path, const std::string& suffix, std::vector<std::string>& names)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string stem = (slash == std::string::npos ? path : path.substr(slash + 1)) + suffix;
    names.clear();
    DIR* d = opendir(dir.c_str());
    if (!d)
        return errno == ENOENT;
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(d);
        if (!e)
            break;
        if (std::strncmp(e->d_name, stem.c_str(), stem.size()) == 0)
            names.push_back(path.substr(0, slash + 1) + e->d_name);
    }
    bool read_whole = errno == 0;
    closedir(d);
    return read_whole;
}

// The collection's path as a claim keeps it: absolute, so that a run in
// another directory finds the same name, and with its links unresolved,
// so that it names whatever file then has the name.
std::string absolute_name(const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return std::filesystem::path(name).lexically_normal().string();
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    return error ? "" : (here / name).lexically_normal().string();
}

// Whether name is, or would be, one of the program's own files beside the
// temporary file: a claim removed in this run may have had it.
bool own_name(const std::string& name, const std::string& temporary)
{
    std::string own = absolute_name(temporary);
    std::string path = absolute_name(name);
    return !own.empty() && path.compare(0, own.size(), own) == 0;
}

// A claim renamed under the temporary file's lock, never over another
// file: claims are made only under that lock.
bool rename_claim(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    FileId id;
    return (errno == EINVAL || errno == ENOSYS) && !name_id(to, id) && errno == ENOENT &&
           ::rename(from.c_str(), to.c_str()) == 0;
}

void remove_claim(const std::string& path)
{
    // Gone already: another append mode run found it done and removed it.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        fail(msg_temporary_not_removed);
}

// A claim whose append failed with the collection as it was goes back to
// being parked: to the temporary file's name when that is free, or else
// bound to no collection.  Where the lock cannot be had it stays claimed,
// for the next append into its collection.
void return_claim(const std::string& claim, const std::string& temporary)
{
    if (rename_claim(claim, temporary) || rename_claim(claim, unbound_claim_name(temporary)))
        (void)sync_directory_of(temporary);
}

void give_back(const std::string& claim, const CollectionRun& run)
{
    std::string temporary = temporary_name(run);
    Descriptor lock = take_temporary_lock(temporary, run.lock_wait_ms);
    if (lock.is_open())
        return_claim(claim, temporary);
}

// Appends the record at the end of the locked collection and syncs it;
// false when that fails, with what was written taken back if it could be.
bool append_claimed(Collection& target, std::string_view line_start, const std::string& record, long long size)
{
    std::string bytes(line_start);
    bytes += record;
    return collection_write(target, bytes, size) && collection_sync(target, size);
}

// Finishes a claim an earlier run left on the collection that target has
// open and locked; true when it added the maxim there.  A failure ends the
// run with the claim kept, and with the failing run's own message.
bool finish_claim_locked(Collection& target, const Claim& claim, const std::string& record, const std::string& temporary,
                         const char* failure)
{
    long long size;
    if (!collection_size(target, size))
        fail(failure);
    std::string there;
    if (claim.start <= size &&
        !collection_read(target, claim.start, std::min(record.size(), static_cast<size_t>(size - claim.start)), there))
        fail(failure);
    ClaimJudgement judged = judge_claim(record, claim.start, size, there, sysconf(_SC_PAGESIZE));
    if (judged.outcome == CLAIM_DONE) {
        // Appended whole by the run that claimed it.
        remove_claim(claim.path);
        return false;
    }
    std::string path = claim.path;
    bool written;
    if (judged.outcome == CLAIM_COMPLETE_REST) {
        written = append_claimed(target, "", record.substr(judged.written), size);
    } else {
        // Appended whole at the end, where the claim must now say it starts:
        // a run that ends before it is done leaves it saying so.
        std::string_view line_start;
        if (!line_start_after(target, size, line_start))
            fail(failure);
        path = claim_name(temporary, claim.collection, size + static_cast<long long>(line_start.size()));
        if (path != claim.path && (!rename_claim(claim.path, path) || !sync_directory_of(path)))
            fail(failure);
        written = append_claimed(target, line_start, record, size);
    }
    if (!written)
        fail(failure);
    remove_claim(path);
    return true;
}

// The record a claim holds; false when it is not the user's own.
bool read_claim(const Claim& claim, TemporaryText& text)
{
    Descriptor file = open_own_file(claim.path, O_RDONLY);
    if (!file.is_open())
        return false;
    if (!read_temporary(file.fd, text))
        fail(msg_temporary_not_opened);
    return true;
}

// Whether two names are one collection: the same path, or the same file.
bool same_collection(const std::string& a, const std::string& b)
{
    FileId ia, ib;
    return absolute_name(a) == absolute_name(b) || (file_named(a, ia) && file_named(b, ib) && ia == ib);
}

// Finishes a claim that an earlier run left, if it is the user's own and
// names this run's collection; true when it added the maxim there.
bool finish_claim(const Claim& claim, const CollectionRun& run, const std::string& collection)
{
    TemporaryText text;
    if (!read_claim(claim, text))
        return false;
    // A claim goes only into the collection it names, whichever file has
    // that name now, made anew if it is gone.  One that names none, left by
    // an earlier version, goes where its number says.
    bool named = !text.header.empty();
    if (named && !same_collection(text.header, collection))
        return false;
    std::string name = named ? text.header : collection;
    Collection target;
    FileId id;
    if (unusable_name(name) || own_name(name, temporary_name(run)) || !collection_open(target, name, named) ||
        !target.regular || !file_id(target.file.fd, id) || (!named && !(id == claim.collection)))
        return false;
    // Held by another program: left for a later run.
    if (!collection_lock(target, run.lock_wait_ms))
        return false;
    if (!finish_claim_locked(target, claim, text.record, temporary_name(run), msg_append_not_written))
        return false;
    if (!target.file.close())
        fail(msg_append_not_written);
    console_write(format_text(msg_appended, name.c_str()));
    return true;
}

// The claims beside the temporary file bound to the collection id, the
// latest first; false when they cannot be listed.
bool claims_on(const std::string& temporary, const FileId& id, std::vector<Claim>& claims)
{
    std::vector<std::string> names;
    if (!names_beside(temporary, claim_suffix, names))
        return false;
    claims.clear();
    for (const std::string& path : names) {
        Claim claim;
        TemporaryText text;
        FileId named;
        if (!parse_claim(temporary, path, claim) || !claim.bound || !read_claim(claim, text))
            continue;
        // The collection its path names now, or the one its number names.
        bool ours = text.header.empty() ? claim.collection == id : file_named(text.header, named) && named == id;
        if (ours)
            claims.push_back(claim);
    }
    std::sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) { return a.start > b.start; });
    return true;
}

// A record kept with a or /a.  The claims on this collection are finished
// first, under its lock, so that the record can never stand where a claim
// would take it for its own.  Claims are listed before the lock, since
// finishing them needs the temporary file's lock, which is taken first;
// listed again under it, for one made meanwhile by an append that was
// killed before it wrote.
bool append_kept(Recording& r, std::string_view text)
{
    Collection& target = r.collection;
    FileId id;
    std::vector<Claim> claims;
    if (!target.regular)
        return collection_append_text(target, text, r.lock_wait_ms);
    if (!file_id(target.file.fd, id) || !claims_on(r.temporary_name, id, claims))
        return false;
    for (int round = 0; round < 2; round++) {
        Descriptor lock;
        if (!claims.empty()) {
            lock = take_temporary_lock(r.temporary_name, r.lock_wait_ms);
            if (!lock.is_open())
                return false;
        }
        if (!collection_lock(target, r.lock_wait_ms))
            return false;
        if (lock.is_open()) {
            for (const Claim& claim : claims) {
                TemporaryText parked;
                if (read_claim(claim, parked))
                    finish_claim_locked(target, claim, parked.record, r.temporary_name, msg_collection_not_written);
            }
        } else {
            if (!claims_on(r.temporary_name, id, claims)) {
                collection_unlock_and_sync(target);
                return false;
            }
            if (!claims.empty()) {
                flock(target.file.fd, LOCK_UN);
                continue;
            }
        }
        bool written = collection_append_locked(target, text);
        return collection_unlock_and_sync(target) && written;
    }
    return false;
}

// Under the temporary file's lock: the parked maxim at path rewritten,
// by way of the spare, to name the collection it is being claimed for.
// The exchange is all or nothing: a run that ends here leaves the maxim
// parked, for that collection.
bool bind_parked(const std::string& path, const std::string& temporary, const std::string& bound,
                 const std::string& record)
{
    long long size;
    Descriptor spare = open_spare(temporary, size);
    std::string bytes = bound + "\r\n" + record;
    if (!spare.is_open() || pwrite(spare.fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
        ftruncate(spare.fd, static_cast<off_t>(bytes.size())) != 0 || fsync(spare.fd) != 0 || !spare.close())
        return false;
    std::string spare_name = temporary + spare_suffix;
    return renameat2(AT_FDCWD, spare_name.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0 ||
           ((errno == EINVAL || errno == ENOSYS) && ::rename(spare_name.c_str(), path.c_str()) == 0);
}

// Moves a parked maxim, the temporary file or a claim bound to no
// collection, from path into its collection, with the temporary file's
// lock held; lets the lock go once the maxim is claimed.
void append_parked(const std::string& path, const CollectionRun& run, const std::vector<FileId>& own, Descriptor& lock)
{
    Descriptor file = open_own_file(path, O_RDONLY);
    TemporaryText text;
    if (!file.is_open() || !read_temporary(file.fd, text))
        fail(msg_temporary_not_opened);
    file.close();
    std::string name = target_name(text, run);
    Collection target;
    FileId id;
    if (unusable_name(name) || !collection_open(target, name, true))
        fail(msg_append_target_not_opened);
    // A collection that is one of the program's own files would swallow the maxim.
    if (!file_id(target.file.fd, id) || std::find(own.begin(), own.end(), id) != own.end() ||
        own_name(name, temporary_name(run)))
        fail(msg_append_not_written);
    if (!target.regular) {
        // A device cannot be read back, so no claim could be judged: it is
        // written straight from the parked file, which goes only then, with
        // the lock held throughout.  A run killed in between may write the
        // record there twice.
        if (!collection_write(target, text.record, 0) || !collection_sync(target, 0) || !target.file.close())
            fail(msg_append_not_written);
        remove_claim(path);
        lock.close();
        console_write(format_text(msg_appended, name.c_str()));
        return;
    }
    if (!collection_lock(target, run.lock_wait_ms))
        fail(msg_append_target_not_opened);
    long long size;
    std::string_view line_start;
    if (!collection_size(target, size) || (!text.record.empty() && !line_start_after(target, size, line_start)))
        fail(msg_append_not_written);
    // Claimed before it is appended: the claim names the collection by its
    // path, and its name where in it the record will start.  Whatever ends
    // this run, the next finds it there.
    std::string bound = absolute_name(name);
    if (bound.empty() || unusable_name(bound))
        fail(msg_append_target_not_opened);
    std::string claim = claim_name(temporary_name(run), id, size + static_cast<long long>(line_start.size()));
    // On the disk before the record: else a power cut could leave the
    // maxim both appended and parked, and the next append repeat it.
    if (!bind_parked(path, temporary_name(run), bound, text.record) || !rename_claim(path, claim))
        fail(msg_append_not_written);
    if (!sync_directory_of(claim)) {
        return_claim(claim, temporary_name(run));
        fail(msg_append_not_written);
    }
    lock.close();
    if (!append_claimed(target, line_start, text.record, size)) {
        if (target.as_before)
            give_back(claim, run);
        fail(msg_append_not_written);
    }
    // A close that fails after the sync leaves the record where it is.
    if (!target.file.close())
        fail(msg_append_not_written);
    remove_claim(claim);
    console_write(format_text(msg_appended, name.c_str()));
}

}  // namespace

bool open_recording(RecordTarget target, const CollectionRun& run)
{
    recording = Recording{};
    if (target == TARGET_NONE)
        return true;
    if (run.collection_named && unusable_name(run.collection_name))
        fail(msg_append_target_not_opened);
    recording.target = target;
    if (target == TARGET_COLLECTION) {
        if (!collection_open(recording.collection, run.collection_name, true))
            fail(msg_collection_not_opened);
        recording.temporary_name = temporary_name(run);
        recording.lock_wait_ms = run.lock_wait_ms;
        return true;
    }
    recording.temporary_name = temporary_name(run);
    recording.header = (run.collection_named ? run.collection_name : "") + "\n";
    recording.lock_wait_ms = run.lock_wait_ms;
    if (!open_temporary(recording, run.lock_wait_ms)) {
        recording = Recording{};
        console_write(msg_temporary_not_created);
        return false;
    }
    return true;
}

void record_maxim(const std::string& maxim_line, const std::string& attribution_line)
{
    bool parked = recording.target == TARGET_TEMPORARY;
    std::string text = parked ? recording.header : "";
    text += maxim_line + "\n\n";
    text += "                  " + attribution_line + "\n\n\n";
    bool written = parked ? write_spare(recording, text) : append_kept(recording, text);
    if (!written)
        fail(not_written_message());
}

bool close_recording()
{
    bool closed = recording.collection.file.close();
    closed = replace_temporary(recording) && closed;
    if (closed)
        return true;
    console_write(not_written_message());
    return false;
}

void append_temporary(const CollectionRun& run)
{
    if (run.collection_named && unusable_name(run.collection_name))
        fail(msg_append_target_not_opened);
    std::string temporary = temporary_name(run);
    std::vector<std::string> claim_names;
    if (!names_beside(temporary, claim_suffix, claim_names))
        fail(msg_temporary_not_opened);
    FileId id;
    // Nothing parked, nothing made: a run with no maxim to move leaves no files.
    if (!name_id(temporary, id) && claim_names.empty())
        fail(msg_temporary_not_opened);
    Descriptor lock = take_temporary_lock(temporary, run.lock_wait_ms);
    if (!lock.is_open())
        fail(msg_temporary_not_opened);
    // The spare made now, so that no collection can be given its name.
    long long spare_bytes;
    Descriptor made_spare = open_spare(temporary, spare_bytes);
    made_spare.close();

    // Claims earlier runs left are finished first: each holds a maxim the
    // user asked to keep.
    std::vector<Claim> claims;
    for (const std::string& path : claim_names) {
        Claim claim;
        if (parse_claim(temporary, path, claim))
            claims.push_back(claim);
    }
    // The latest first: one that starts at the collection's end is finished
    // there, before another finished at the end would need its name.
    std::sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) { return a.start > b.start; });
    // This run's collection: the parked maxim's, or the one the run names.
    std::string collection = run.collection_name;
    {
        Descriptor file = open_own_file(temporary, O_RDONLY);
        TemporaryText text;
        if (file.is_open() && read_temporary(file.fd, text))
            collection = target_name(text, run);
    }
    bool moved = false;
    for (const Claim& claim : claims)
        if (claim.bound)
            moved = finish_claim(claim, run, collection) || moved;
    // Those still there, and the temporary file, are the program's own
    // too; a claim removed here may give its number to a new file.
    auto own_now = [&] {
        std::vector<FileId> now;
        for (const std::string& path : {temporary + lock_suffix, temporary + spare_suffix})
            if (name_id(path, id))
                now.push_back(id);
        for (const std::string& path : claim_names)
            if (name_id(path, id))
                now.push_back(id);
        if (name_id(temporary, id))
            now.push_back(id);
        return now;
    };
    // Maxims given back bound to no collection go before the one parked now.
    for (const Claim& claim : claims) {
        if (!claim.bound && open_own_file(claim.path, O_RDONLY).is_open()) {
            append_parked(claim.path, run, own_now(), lock);
            lock = take_temporary_lock(temporary, run.lock_wait_ms);
            if (!lock.is_open())
                fail(msg_temporary_not_opened);
            moved = true;
        }
    }
    if (!open_own_file(temporary, O_RDONLY).is_open()) {
        if (moved)
            return;
        fail(msg_temporary_not_opened);
    }
    append_parked(temporary, run, own_now(), lock);
}
