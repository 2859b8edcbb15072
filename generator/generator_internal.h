#pragma once
// What the generator's files share, and show their tests.

#include <cstddef>
#include <string>
#include <string_view>

#include "dictionary/dictionary.h"
#include "generator/generator.h"

// True when (k * draw()) div 32768 is 0.
bool chance(Random& random, int k);
// A word of class c.
std::string_view random_word(const WordTable& table, Random& random, int c);

// The expansion of lines: what it draws on, and the bytes of lines it has
// searched for fresh words.
struct Expansion {
    const WordTable& table;
    int frequency;
    Random& random;
    size_t searched = 0;
};
// Appends a word of class c that does not yet occur in line.
void append_fresh_word(Expansion& expansion, std::string& line, int c);
// Appends the expansion of template t.
void expand_template(Expansion& expansion, std::string& line, int t);
