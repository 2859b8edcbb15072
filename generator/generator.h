#pragma once
// Random choices over the word table, the composition of a maxim and its
// coloured display.

#include <cstdint>
#include <string>

extern const int16_t colour_table[16];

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
