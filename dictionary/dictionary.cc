#include "dictionary/dictionary.h"

#include <new>

#include "driver/driver.h"
#include "messages/messages.h"

WordTable word_table;

namespace {

TextFile dictionary_file;

// Entries are zero-terminated texts: a NUL byte ends one early.
std::string entry_text(const std::string& line)
{
    size_t end = line.find('\0');
    if (end == std::string::npos) {
        end = line.size();
        if (end > 0 && line[end - 1] == '\n')
            end--;
    }
    return line.substr(0, end);
}

}  // namespace

void open_dictionary(const std::string& dictionary_name)
{
    if (text_open_read(dictionary_file, dictionary_name))
        return;
    if (text_open_read(dictionary_file, make_path(dictionary_name)))
        return;
    fail(msg_dictionary_not_opened);
}

LineKind line_kind(const std::string& line)
{
    if (line[0] == '#' || line[0] == '\n')
        return LINE_SKIPPED;
    return line[0] == '*' ? LINE_MARKER : LINE_ENTRY;
}

LoadError load_line(Loader& loader, WordTable& table, const std::string& line)
{
    switch (line_kind(line)) {
    case LINE_SKIPPED:
        return LOAD_OK;
    case LINE_MARKER: {
        // Only a marker that ends a word class tests it.
        int closed = loader.section - 1;
        loader.section++;
        if (closed >= 0 && closed < word_classes && table.words[closed].empty())
            return LOAD_EMPTY_CLASS;
        return LOAD_OK;
    }
    case LINE_ENTRY:
        break;
    }
    if (loader.section == 0) {
        table.title = entry_text(line);
        return LOAD_OK;
    }
    if (loader.section > word_classes)
        return LOAD_AFTER_LAST_CLASS;
    std::vector<std::string>& entries = table.words[loader.section - 1];
    try {
        entries.push_back(entry_text(line));
    } catch (const std::bad_alloc&) {
        return LOAD_OUT_OF_MEMORY;
    }
    return entries.size() == class_capacity ? LOAD_TOO_MANY_WORDS : LOAD_OK;
}

void load_word_table(TextFile& file, WordTable& table)
{
    table = WordTable{};
    Loader loader;
    std::string line;
    while (text_read_line(file, line)) {
        switch (load_line(loader, table, line)) {
        case LOAD_OK:
            break;
        case LOAD_EMPTY_CLASS:
            fail(msg_empty_word_class);
        case LOAD_TOO_MANY_WORDS:
            fail(msg_too_many_words);
        case LOAD_AFTER_LAST_CLASS:
            fail(msg_dictionary_faulty);
        case LOAD_OUT_OF_MEMORY:
            report_out_of_memory(entry_text(line));
        }
    }
    // A read error would leave a dictionary cut short.
    if (file.failed)
        fail(msg_dictionary_not_opened);
}

void load_dictionary()
{
    load_word_table(dictionary_file, word_table);
    // Composing draws from every class, the templates included.
    for (const std::vector<std::string>& entries : word_table.words)
        if (entries.empty())
            fail(msg_empty_word_class);
}

void close_dictionary()
{
    text_close(dictionary_file);
}

void report_out_of_memory(const std::string& entry)
{
    fail(format_text(msg_out_of_memory, entry.c_str()));
}
