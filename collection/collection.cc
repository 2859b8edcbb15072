#include "collection/collection.h"

#include "driver/driver.h"
#include "messages/messages.h"
#include "platform/platform.h"

namespace {

OutputFile output;

std::string temporary_name()
{
    return make_path(temporary_file_name);
}

const char* not_written_message()
{
    return writes_temporary() ? msg_temporary_not_written : msg_collection_not_written;
}

}  // namespace

void open_collection()
{
    if (settings.record_mode == RECORD_NONE)
        return;
    if (!writes_temporary()) {
        if (!output_open(output, file_names.collection_name, OUTPUT_APPEND))
            fail(msg_collection_not_opened);
        return;
    }
    if (!output_open(output, temporary_name(), OUTPUT_REPLACE)) {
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
    if (!output_write(output, text))
        fail(not_written_message());
}

bool close_collection()
{
    if (output.fd < 0)
        return true;
    const char* message = not_written_message();
    if (output_close(output))
        return true;
    console_write(message);
    return false;
}

void append_temporary(const std::string& collection_name)
{
    std::string temporary = temporary_name();
    int fd;
    if (!file_open_read(fd, temporary))
        fail(msg_temporary_not_opened);
    std::string bytes;
    ReadResult read = file_read_all(fd, 1 << 30, bytes);
    file_close(fd);
    if (read != READ_OK)
        fail(msg_temporary_not_opened);
    TextFile parked;
    text_open_bytes(parked, std::move(bytes));
    std::string_view first;
    text_read_line(parked, first);
    std::string header(first.substr(0, first.find_first_of(std::string_view("\n\0", 2))));
    std::string target = !header.empty() && !settings.collection_named ? header : collection_name;
    std::string record = parked.data.substr(parked.pos);

    // The temporary file holds the only copy of the maxim: it goes only
    // once the record is safely on disk.
    OutputFile collection;
    if (!output_open(collection, target, OUTPUT_APPEND))
        fail(msg_append_target_not_opened);
    long long before = output_size(collection);
    bool written = before >= 0 && output_write(collection, record) && output_sync(collection);
    long long end = before + collection.written;
    written = output_close(collection) && written;
    if (!written) {
        cut_file(target, before, end);
        fail(msg_append_not_written);
    }
    if (!remove_file(temporary))
        fail(msg_temporary_not_removed);
    console_write(format_text(msg_appended, target.c_str()));
}
