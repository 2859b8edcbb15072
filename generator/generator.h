#pragma once
// Random choices over the word table, the composition of a maxim and its
// coloured display.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the generator makes of each word class (the templates are class 7).
enum WordClass {
    NOUN = 0,       // put in for m
    VERB = 1,       // put in for d
    ENDING = 2,     // added to every maxim line
    PHRASE = 3,     // put in for n
    PERSON = 4,     // put in for J
    MODIFIER = 5,   // sometimes put before a NOUN or PERSON word
    ADVERB = 6,     // sometimes put before a VERB word
};

constexpr size_t maxim_limit = 76;
constexpr size_t attribution_limit = 58;

// ---- random.cc

void seed_random(uint16_t seed);
// The next value of the generator, 0 to 32767.
int draw();
// (n * draw()) div 32768: 0 to n - 1 for n >= 1.
int random_index(int n);
// True when (k * draw()) div 32768 is 0.
bool chance(int k);
// A word of class c.
std::string_view random_word(int c);

// ---- expansion.cc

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
// Appends a word of class c that does not yet occur in line.
void append_fresh_word(std::string& line, int c);
// Appends the expansion of template t.
void expand_template(std::string& line, int t);
// No expansion of template t, under the current settings, is shorter.
size_t shortest_expansion(int t, bool with_ending);
// The bytes of line searched for fresh words since the last call.
size_t take_search_work();

// ---- compose.cc

// Builds a line from template t once, with an ending when asked.
void build_line(std::string& line, int t, bool with_ending);
// Composes both lines of a maxim under the settings, and shows it.
void compose_maxim(std::string& maxim_line, std::string& attribution_line);
// The palette indexes the program shows its texts in, named by their use.
enum PaletteIndex {
    TITLE_COLOUR = 10,         // yellow
    MAXIM_COLOUR = 7,          // cyan
    ATTRIBUTION_COLOUR = 13,   // magenta
    PROMPT_COLOUR = 5,         // blue: endless mode's key prompt
    CONFIRMATION_COLOUR = 2,   // green: a kept maxim, the closing words
    LAST_COLOUR = 15,          // white: the last output of the maxim loop
};
// The colour escape for palette index i, or nothing when colour is off.
void set_colour(PaletteIndex i);
// The bytes a terminal would obey rather than show: all below a space but
// the tab, and DEL.
bool is_control_byte(char c);
// Text with its control bytes shown as ^X, as a terminal should show a
// dictionary's words.
std::string visible(std::string_view text);
