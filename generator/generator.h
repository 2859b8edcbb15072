#pragma once
// Random choices over the word table, the composition of a maxim and its
// coloured display.

#include <cstddef>
#include <cstdint>
#include <string>

extern const int16_t colour_table[16];

// What a placeholder letter in a template puts in: a word of its main class,
// after a word of its optional class when the chance test with the factor
// frequency + chance_offset succeeds.
struct Placeholder {
    char letter;
    int main_class;
    int optional_class;   // -1: none
    int chance_offset;
};
// The placeholder a template byte stands for, or null.
const Placeholder* placeholder_for(char b);
// No expansion of template t, under the current settings, is shorter.
size_t shortest_expansion(int t, bool with_ending);

void seed_random(uint16_t seed);
// The next value of the generator, 0 to 32767.
int draw();
// (n * draw()) div 32768: 0 to n - 1 for n >= 1.
int random_index(int n);
// True when (k * draw()) div 32768 is 0.
bool chance(int k);

const std::string& random_word(int c);
// Appends a word of class c that does not yet occur in line.
void append_fresh_word(std::string& line, int c);
// Appends the expansion of template t.
void expand_template(std::string& line, int t);

// Composes both lines of a maxim under the settings, and shows it.
void compose_maxim(std::string& maxim_line, std::string& attribution_line);

// The colour escape for palette index i, or nothing when colour is off.
void set_colour(int i);
