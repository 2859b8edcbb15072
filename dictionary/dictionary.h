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

[[noreturn]] void report_out_of_memory(const std::string& entry);
