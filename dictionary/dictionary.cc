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

void load_word_table(TextFile& file, WordTable& table)
{
    table = WordTable{};
    int section = 0;
    std::string line;
    while (text_read_line(file, line)) {
        char first = line[0];
        if (first == '#' || first == '\n')
            continue;
        if (first == '*') {
            if (section >= 1 && section <= word_classes && table.words[section - 1].empty())
                fail(msg_empty_word_class);
            section++;
            continue;
        }
        std::string text = entry_text(line);
        if (section == 0) {
            table.title = std::move(text);
            continue;
        }
        if (section > word_classes)
            fail(msg_dictionary_faulty);
        std::vector<std::string>& entries = table.words[section - 1];
        try {
            entries.push_back(text);
        } catch (const std::bad_alloc&) {
            report_out_of_memory(text);
        }
        if (entries.size() == class_capacity)
            fail(msg_too_many_words);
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
