#include "base/format_text.h"
#include "base/program_end.h"
#include "collection/collection.h"

#include <algorithm>
#include <cstdlib>

#include "driver/driver.h"
#include "messages/messages.h"
#include "platform/platform.h"

namespace {

// A header longer than this names no file that could be opened.
constexpr size_t header_limit = 64 * 1024;
constexpr size_t copy_chunk = 64 * 1024;
// A parked maxim taken by append mode is renamed to this, followed by
// where its record starts in the collection: a run that ends before it is
// done leaves it for the next to finish.
constexpr char claim_suffix[] = ".claim";

AppendFile collection;
ReplacedFile temporary;

std::string temporary_name()
{
    return make_path(temporary_file_name);
}

const char* not_written_message()
{
    return writes_temporary() ? msg_temporary_not_written : msg_collection_not_written;
}

// The record of a parked file as append mode copies it, read in chunks:
// text mode drops every CR and ends at the first Ctrl-Z, and every LF is
// written as CR LF.
struct ParkedRecord {
    int fd = -1;
    long long start = 0;   // where the record begins in the file, after the header
    bool none = false;     // a Ctrl-Z in the header ended the data
    long long at = 0;
    bool ended = false;
    bool failed = false;
};

// The next chunk of the record, empty at its end.
std::string next_chunk(ParkedRecord& record)
{
    std::string chunk;
    while (chunk.empty() && !record.ended) {
        chunk.resize(copy_chunk);
        long n = file_read_at(record.fd, record.at, chunk.data(), chunk.size());
        chunk.resize(n > 0 ? size_t(n) : 0);
        record.at += chunk.size();
        record.failed = n < 0;
        record.ended = n <= 0 || !text_mode_filter(chunk);
    }
    return dos_line_ends(chunk);
}

void rewind(ParkedRecord& record)
{
    record.at = record.start;
    record.ended = record.none;
    record.failed = false;
}

// Reads the header of a parked file, the name of its collection: its first
// line, up to a NUL byte.  False when the file cannot be read.
bool read_header(ParkedRecord& record, std::string& header)
{
    header.clear();
    char buf[4096];
    bool more = true;
    while (more) {
        long n = file_read_at(record.fd, record.at, buf, sizeof buf);
        if (n < 0)
            return false;
        more = n > 0;
        for (long i = 0; i < n; i++) {
            record.at++;
            if (buf[i] == '\n' || buf[i] == 0x1A) {
                more = false;
                record.ended = buf[i] == 0x1A;
                break;
            }
            if (buf[i] != '\r' && header.size() <= header_limit)
                header += buf[i];
        }
    }
    record.start = record.at;
    record.none = record.ended;
    header.resize(std::min(header.size(), header.find('\0')));
    return true;
}

// Whether the record stands in the collection at offset.
bool appended_at(ParkedRecord& record, const AppendFile& target, long long offset)
{
    rewind(record);
    for (std::string chunk; !(chunk = next_chunk(record)).empty(); offset += chunk.size()) {
        std::string there(chunk.size(), '\0');
        if (file_read_at(target.fd, offset, there.data(), there.size()) != static_cast<long>(chunk.size()) ||
            there != chunk)
            return false;
    }
    return !record.failed;
}

// Copies the record to the end of the locked target, after what puts it on
// a line of its own; on failure takes it all back.
bool copy_record(ParkedRecord& record, AppendFile& target, long long size)
{
    rewind(record);
    bool written = append_bytes(target, line_start_after(target, size));
    for (std::string chunk; written && !(chunk = next_chunk(record)).empty();)
        written = append_bytes(target, chunk);
    written = written && !record.failed && append_sync(target);
    if (!written)
        append_cut(target, size);
    return written;
}

std::string claim_name(long long offset)
{
    return temporary_name() + claim_suffix + std::to_string(offset);
}

// Where a claim says its record starts, or -1 for a name that is no claim.
long long claim_offset(const std::string& name)
{
    std::string digits = name.substr(temporary_name().size() + sizeof claim_suffix - 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 18)
        return -1;
    return std::atoll(digits.c_str());
}

// Moves one parked file, the temporary file or a claim left by an earlier
// run, into its collection; ends the program on a failure, with the maxim
// still parked.  False when there is nothing at path to move.
bool move_parked(const std::string& path, long long claimed_at, const std::string& collection_name)
{
    ParkedRecord record;
    if (!own_file_open_locked(record.fd, path))
        return false;
    std::string header;
    if (!read_header(record, header)) {
        file_close(record.fd);
        fail(msg_temporary_not_opened);
    }
    std::string target_name = !header.empty() && !settings.collection_named ? header : collection_name;

    AppendFile target;
    if (!append_open(target, target_name)) {
        file_close(record.fd);
        fail(msg_append_target_not_opened);
    }
    // A collection that is the parked file itself would swallow it.
    if (same_file(target.fd, record.fd)) {
        append_close(target);
        file_close(record.fd);
        fail(msg_append_not_written);
    }
    append_lock(target);
    long long size = append_size(target);
    bool done = claimed_at >= 0 && target.regular && appended_at(record, target, claimed_at);
    std::string parked = path;
    if (!done) {
        // Claimed before it is copied, under the name that says where it
        // goes: whatever ends this run, the next finds it there.
        long long start = size + static_cast<long long>(line_start_after(target, size).size());
        std::string claim = claim_name(start);
        if (claim == path || rename_file(path, claim))
            parked = claim;
        if (parked != claim || !copy_record(record, target, size)) {
            if (parked != path)
                rename_file(parked, path);
            append_unlock(target);
            append_close(target);
            file_close(record.fd);
            fail(msg_append_not_written);
        }
    }
    append_unlock(target);
    bool closed = append_close(target);
    // The parked maxim goes only once its record is safely in the collection.
    bool removed = closed && remove_file(parked);
    file_close(record.fd);
    if (!closed)
        fail(msg_append_not_written);
    if (!removed)
        fail(msg_temporary_not_removed);
    console_write(format_text(msg_appended, target_name.c_str()));
    return true;
}

}  // namespace

void open_collection()
{
    if (settings.record_mode == RECORD_NONE)
        return;
    if (!writes_temporary()) {
        if (!append_open(collection, file_names.collection_name))
            fail(msg_collection_not_opened);
        return;
    }
    if (!replace_open(temporary, temporary_name())) {
        console_write(msg_temporary_not_created);
        settings.record_mode = RECORD_NONE;
    }
}

void write_record(const std::string& maxim_line, const std::string& attribution_line)
{
    std::string text;
    if (writes_temporary())
        text = (settings.collection_named ? file_names.collection_name : "") + "\n";
    text += maxim_line + "\n\n";
    text += "                  " + attribution_line + "\n\n\n";
    bool written = writes_temporary() ? replace_write(temporary, text) : append_text(collection, text);
    if (!written)
        fail(not_written_message());
}

bool close_collection()
{
    bool closed = append_close(collection);
    closed = replace_close(temporary) && closed;
    if (closed)
        return true;
    console_write(not_written_message());
    return false;
}

void append_temporary(const std::string& collection_name)
{
    // Claims an earlier run left are finished first: each holds a maxim the
    // user asked to keep.
    bool moved = false;
    for (const std::string& claim : files_beside(temporary_name(), claim_suffix)) {
        long long offset = claim_offset(claim);
        if (offset >= 0)
            moved |= move_parked(claim, offset, collection_name);
    }
    if (!move_parked(temporary_name(), -1, collection_name) && !moved)
        fail(msg_temporary_not_opened);
}
