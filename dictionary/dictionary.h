#pragma once
// The dictionary: a title, seven word classes and the templates, read once
// at start-up into the word table.

#include <string>
#include <vector>

#include "platform/platform.h"

constexpr int word_classes = 8;
constexpr int template_class = 7;    // every entry but the last is a maxim template
constexpr size_t class_capacity = 200;  // reaching it is an error: 199 entries fit

struct WordTable {
    std::string title;
    std::vector<std::string> words[word_classes];  // words[c].size() is the class's count
};

extern WordTable word_table;

// Opens the dictionary as named, or else under the directory prefix.
void open_dictionary(const std::string& dictionary_name);
// Reads the open dictionary into word_table and checks that every class
// has entries.
void load_dictionary();
void close_dictionary();

// The loader itself, over any text file.
void load_word_table(TextFile& file, WordTable& table);

// One line at a time, for a reader that wants to know where things go wrong.
enum LineKind { LINE_SKIPPED, LINE_MARKER, LINE_ENTRY };
enum LoadError {
    LOAD_OK,
    LOAD_EMPTY_CLASS,       // a marker closed a class without entries
    LOAD_TOO_MANY_WORDS,    // the entry filled its class to capacity
    LOAD_AFTER_LAST_CLASS,  // an entry after the ninth marker
    LOAD_OUT_OF_MEMORY,
};
struct Loader {
    int section = 0;   // 0 the title, 1 to 8 the classes, then beyond
};
LineKind line_kind(const std::string& line);
// Takes one line into the table.  After an error the table and the loader
// stay usable, as if the line had been taken.
LoadError load_line(Loader& loader, WordTable& table, const std::string& line);

[[noreturn]] void report_out_of_memory(const std::string& entry);
