#include "collection/collection.h"

#include "driver/driver.h"
#include "messages/messages.h"
#include "platform/platform.h"

namespace {

OutputFile output;

std::string temporary_name()
{
    return make_path("$$ZETO91.TMP");
}

bool writing_temporary()
{
    return !settings.endless && settings.record_mode == RECORD_SELECTED;
}

const char* not_written_message()
{
    return writing_temporary() ? msg_temporary_not_written : msg_collection_not_written;
}

// The first line of the temporary file without its line feed, however long.
std::string read_header(TextFile& file)
{
    std::string header;
    std::string piece;
    while (text_read_line(file, piece)) {
        header += piece;
        if (header.back() == '\n') {
            header.pop_back();
            break;
        }
    }
    return header.substr(0, header.find('\0'));
}

std::string read_rest(TextFile& file)
{
    std::string rest;
    std::string piece;
    while (text_read_line(file, piece))
        rest += piece;
    return rest;
}

}  // namespace

void open_collection()
{
    if (settings.record_mode == RECORD_NONE)
        return;
    if (!writing_temporary()) {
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
    if (writing_temporary())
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
    TextFile parked;
    if (!text_open_read(parked, temporary))
        fail(msg_temporary_not_opened);
    std::string header = read_header(parked);
    std::string target = !header.empty() && !settings.collection_named ? header : collection_name;
    std::string record = read_rest(parked);
    bool read_failed = parked.failed;
    text_close(parked);
    if (read_failed)
        fail(msg_temporary_not_opened);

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
