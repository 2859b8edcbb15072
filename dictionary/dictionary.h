#pragma once
// The dictionary: a title, seven word classes and the templates, read once
// at start-up into the word table.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

constexpr int word_classes = 8;
constexpr int template_class = 7;     // every entry but the last is a maxim template
constexpr size_t class_maximum = 199;  // one more entry is an error
constexpr size_t line_piece = 255;    // a longer line is read as several
// A larger file is refused: even 199 entries of 255 bytes in every class
// with a comment line between any two are a small part of it.
constexpr size_t dictionary_size_limit = 16 << 20;

// Once a dictionary is loaded, every class has at least one entry: the
// generator relies on it.  The title and the entries are read where they
// stand in the dictionary's bytes, which the table holds, and which copies
// of the table share.
struct WordTable {
    std::shared_ptr<const std::string> bytes;
    std::string_view title;
    std::vector<std::string_view> words[word_classes];  // words[c].size() is the class's count
    size_t shortest[word_classes] = {};                 // the length of each class's shortest entry
};

// The dictionary file, from its opening until it is read.
struct DictionaryFile {
    int fd = -1;
    std::string path;   // the name it was opened by
    size_t size = 0;    // as it was opened
};

// Opens the first of the names that opens, in their order.
void open_dictionary(const std::vector<std::string>& names, DictionaryFile& file);
// Reads the open dictionary into table and checks that every class has
// entries.
void load_dictionary(const DictionaryFile& file, WordTable& table);
void close_dictionary(DictionaryFile& file);

// A dictionary's bytes as the loader takes them: a file in UTF-8 becomes
// code page 932.  True when it was UTF-8; the characters code page 932
// lacks are noted in lacking.
bool to_dictionary_bytes(std::string& bytes, std::vector<LackingCharacter>* lacking);
// The loader itself, over a dictionary's bytes.
void load_word_table(std::string bytes, WordTable& table);
// Notes each class's shortest entry, for a table filled by hand.
void measure_shortest_entries(WordTable& table);
// Empties the table and opens the bytes for reading in text mode, as the
// table's own: the pieces of their lines can then be loaded into it.
void start_word_table(WordTable& table, TextFile& file, std::string bytes);

// One piece at a time, for a reader that wants to know where things go
// wrong.  A line is cut into pieces of line_piece bytes (its line feed
// counted), each taken as a line of its own.
enum LineKind { LINE_SKIPPED, LINE_MARKER, LINE_ENTRY };
enum LoadResult {
    LOAD_OK,
    LOAD_EMPTY_CLASS,       // a marker closed a class without entries
    LOAD_TOO_MANY_WORDS,    // the entry was one more than a class holds
    LOAD_AFTER_LAST_CLASS,  // an entry after the ninth marker
};
// Takes the next piece off the front of a line read from the dictionary;
// false when nothing is left of it.
bool next_piece(std::string_view& line, std::string_view& piece);
LineKind line_kind(std::string_view piece);
// Takes one piece of the table's own bytes into the table; section is 0 for
// the title, 1 to 8 for the classes, then beyond.  After an error the table
// stays usable, as if the piece had been taken.
LoadResult load_piece(int& section, WordTable& table, std::string_view piece);
// The entry a piece holds: without its line feed, up to a NUL byte.
std::string_view entry_text(std::string_view piece);

// Reports that memory ran out while the named dictionary was being read.
[[noreturn]] void report_out_of_memory(std::string_view dictionary);
