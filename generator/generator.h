#pragma once
// Random choices over a word table, the composition of a maxim and its
// coloured display.  Whoever composes holds the table, the options and the
// generator's state, and passes them in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dictionary/dictionary.h"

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

// The generator's state: every draw steps it once.
struct Random {
    uint32_t state = 0;
};

// A run's seed: the time it started and its process, mixed, so that runs
// in the same second differ and runs a second apart are unrelated.
uint16_t run_seed(uint64_t seconds, uint32_t nanoseconds, uint32_t process_id);
// The seed of a run starting now, in this process.
uint16_t seed_of_this_run();
// The state is the seed, its upper half 0.
void seed_random(Random& random, uint16_t seed);
// The next value of the generator, 0 to 32767.
int draw(Random& random);
// (n * draw()) div 32768: 0 to n - 1 for n >= 1.
int random_index(Random& random, int n);

// ---- expansion.cc

// What composing takes from the run's settings.
struct ComposeOptions {
    bool one_line_limit = true;   // the maxim line within 76 bytes, the attribution within 58
    int frequency = 2;            // factor of the chance of optional words
};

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
// No expansion of template t, with these options, is shorter.
size_t shortest_expansion(const WordTable& table, const ComposeOptions& options, int t, bool with_ending);

// ---- compose.cc

// A composed maxim.  Its buffers are reused from one maxim to the next.
struct Maxim {
    std::string line;          // the saying
    std::string attribution;   // the attribution line, from the last template
    int template_index = 0;    // the template the saying was made from
    size_t lines_built = 0;    // both lines' builds, rebuilds included
};

// Draws a maxim template and composes both lines under the options.
void compose_maxim(const WordTable& table, const ComposeOptions& options, Random& random, Maxim& maxim);
// The same with the saying from template t, which is not drawn.
void compose_from_template(const WordTable& table, const ComposeOptions& options, Random& random, int t,
                           Maxim& maxim);
// Builds a line from template t once, with an ending when asked, whatever
// its length.  Returns the bytes of the line searched for fresh words.
size_t build_line(const WordTable& table, const ComposeOptions& options, Random& random, std::string& line, int t,
                  bool with_ending);

// The palette indexes the program shows its texts in, named by their use.
enum PaletteIndex {
    TITLE_COLOUR = 10,         // yellow
    MAXIM_COLOUR = 7,          // cyan
    ATTRIBUTION_COLOUR = 13,   // magenta
    PROMPT_COLOUR = 5,         // blue: endless mode's key prompt
    CONFIRMATION_COLOUR = 2,   // green: a kept maxim, the closing words
    LAST_COLOUR = 15,          // white: the last output of the maxim loop
};
// Shows the title and the maxim on the console, each in its colour when
// colour is on.
void show_maxim(std::string_view title, const Maxim& maxim, bool colour);
// The colour escape for palette index i, or nothing when colour is off.
void set_colour(PaletteIndex i, bool colour);
// The bytes a terminal would obey rather than show: all below a space but
// the tab, and DEL.
bool is_control_byte(char c);
// Text with its control bytes shown as ^X, as a terminal should show a
// dictionary's words.
std::string visible(std::string_view text);
