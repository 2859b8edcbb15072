#include "base/format_text.h"
#include "base/program_end.h"
#include "dictionary/dictionary.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "messages/messages.h"

void open_dictionary(const std::vector<std::string>& names, DictionaryFile& file)
{
    for (const std::string& name : names) {
        if (file_open_read(file.fd, name, file.size)) {
            file.path = name;
            return;
        }
    }
    fail(msg_dictionary_not_opened);
}

std::string_view entry_text(std::string_view piece)
{
    size_t end = piece.find('\0');
    if (end == std::string_view::npos) {
        end = piece.size();
        if (end > 0 && piece[end - 1] == '\n')
            end--;
    }
    return piece.substr(0, end);
}

bool next_piece(std::string_view& line, std::string_view& piece)
{
    if (line.empty())
        return false;
    piece = line.substr(0, line_piece);
    line.remove_prefix(piece.size());
    return true;
}

LineKind line_kind(std::string_view piece)
{
    if (piece[0] == '#' || piece[0] == '\n')
        return LINE_SKIPPED;
    return piece[0] == '*' ? LINE_MARKER : LINE_ENTRY;
}

LoadResult load_piece(int& section, WordTable& table, std::string_view piece)
{
    switch (line_kind(piece)) {
    case LINE_SKIPPED:
        return LOAD_OK;
    case LINE_MARKER: {
        // Only a marker that ends a word class tests it.
        int closed = section - 1;
        section++;
        if (closed >= 0 && closed < word_classes && table.words[closed].empty())
            return LOAD_EMPTY_CLASS;
        return LOAD_OK;
    }
    case LINE_ENTRY:
        break;
    }
    if (section == 0) {
        table.title = entry_text(piece);
        return LOAD_OK;
    }
    if (section > word_classes)
        return LOAD_AFTER_LAST_CLASS;
    std::vector<std::string_view>& entries = table.words[section - 1];
    entries.push_back(entry_text(piece));
    return entries.size() > class_maximum ? LOAD_TOO_MANY_WORDS : LOAD_OK;
}

bool to_dictionary_bytes(std::string& bytes, std::vector<LackingCharacter>* lacking)
{
    size_t stray;
    if (!is_utf8_text(bytes, &stray))
        return false;
    // In place, the file's buffer the only one, unless a stray byte is
    // there to become a 〓 of two.
    std::string source;
    if (stray > 0) {
        source = std::move(bytes);
        bytes.assign(source.size() + stray, '\0');
    }
    std::string_view utf8 = stray > 0 ? std::string_view(source) : std::string_view(bytes);
    char* out = bytes.data();
    size_t done = utf8_byte_order_mark(utf8);
    size_t written = 0;
    // The loader reads nothing of a line it skips that is a single piece,
    // whichever its encoding: it is moved unconverted, and most of a
    // well-commented dictionary such as the sample is comments.  Whoever
    // wants to hear of what code page 932 lacks hears of it where it is
    // read, and of every stray byte; the whole file is converted for them.
    int line = 1, done_line = 1;
    std::string scratch;
    for (size_t at = done; at < utf8.size(); line++) {
        size_t end = std::min(utf8.find('\n', at), utf8.size() - 1) + 1;
        if (end - at <= line_piece && line_kind(utf8.substr(at, end - at)) == LINE_SKIPPED) {
            written += utf8_to_cp932(utf8.substr(done, at - done), out + written, lacking, done_line);
            // Converted for whoever hears of the stray bytes, unless its
            // 〓 would make it longer than the one piece the loader skips.
            size_t converted = 0;
            if (lacking) {
                scratch.resize(2 * (end - at));
                converted = utf8_to_cp932(utf8.substr(at, end - at), scratch.data(), lacking, line, false);
            }
            if (lacking && converted <= end - at)
                std::memcpy(out + written, scratch.data(), converted);
            else
                std::memmove(out + written, utf8.data() + at, converted = end - at);
            written += converted;
            done = end;
            done_line = line + 1;
        }
        at = end;
    }
    written += utf8_to_cp932(utf8.substr(done), out + written, lacking, done_line);
    bytes.resize(written);
    return true;
}

void measure_shortest_entries(WordTable& table)
{
    for (int c = 0; c < word_classes; c++) {
        const std::vector<std::string_view>& entries = table.words[c];
        table.shortest[c] = entries.empty() ? 0 : entries[0].size();
        for (std::string_view entry : entries)
            table.shortest[c] = std::min(table.shortest[c], entry.size());
    }
}

void start_word_table(WordTable& table, TextFile& file, std::string bytes)
{
    table = WordTable{};
    text_open_bytes(file, std::move(bytes));
    table.bytes = file.data;
}

void load_word_table(std::string bytes, WordTable& table)
{
    TextFile file;
    start_word_table(table, file, std::move(bytes));
    int section = 0;
    std::string_view line;
    while (text_read_line(file, line)) {
        for (std::string_view piece; next_piece(line, piece);) {
            switch (load_piece(section, table, piece)) {
            case LOAD_OK:
                break;
            case LOAD_EMPTY_CLASS:
                fail(msg_empty_word_class);
            case LOAD_TOO_MANY_WORDS:
                fail(msg_too_many_words);
            case LOAD_AFTER_LAST_CLASS:
                fail(msg_dictionary_faulty);
            }
        }
    }
    measure_shortest_entries(table);
}

void load_dictionary(const DictionaryFile& file, WordTable& table)
{
    // The file's bytes are all the memory the table takes, bar its slots.
    try {
        std::string bytes;
        switch (file_read_all(file.fd, file.size, dictionary_size_limit, bytes)) {
        case READ_OK:
            break;
        case READ_FAILED:
            // Not a dictionary cut short.
            fail(msg_dictionary_not_opened);
        case READ_TOO_LARGE:
            fail(msg_dictionary_faulty);
        }
        to_dictionary_bytes(bytes, nullptr);
        load_word_table(std::move(bytes), table);
    } catch (const std::bad_alloc&) {
        report_out_of_memory(file.path);
    }
    // Composing draws from every class, the templates included.
    for (const std::vector<std::string_view>& entries : table.words)
        if (entries.empty())
            fail(msg_empty_word_class);
}

void close_dictionary(DictionaryFile& file)
{
    file_close(file.fd);
}

void report_out_of_memory(std::string_view dictionary)
{
    fail(format_text(msg_out_of_memory, std::string(dictionary).c_str()));
}
