#include "generator/generator.h"

#include <cstring>

#include "dictionary/dictionary.h"
#include "driver/driver.h"
#include "platform/platform.h"

const int16_t colour_table[16] = {0, 30, 32, 32, 34, 34, 31, 36, 31, 31, 33, 33, 32, 35, 37, 37};

namespace {

constexpr size_t maxim_limit = 76;
constexpr size_t attribution_limit = 58;
constexpr int fresh_word_tries = 100;
constexpr int rebuild_tries = 100;
// Rebuilding also stops once this much text has been built for one line:
// only dictionaries of huge words get near it.
constexpr size_t rebuild_budget = 1 << 20;

enum WordClass {
    NOUN = 0,        // m
    VERB = 1,        // d
    ENDING = 2,
    PHRASE = 3,      // n
    PERSON = 4,      // J
    MODIFIER = 5,    // optional before m and J
    ADVERB = 6,      // optional before d
};

uint32_t random_state;

void append_colour(std::string& out, int i)
{
    if (!settings.colour)
        return;
    out += '\x1b';
    out += '[';
    out += std::to_string(colour_table[i]);
    out += 'm';
}

// Whether the chance test with factor k can fail: it cannot for -1, 0, 1.
bool chance_can_fail(int k)
{
    return k < -1 || k > 1;
}

size_t shortest_word(int c)
{
    const std::vector<std::string>& entries = word_table.words[c];
    size_t shortest = 0;
    for (size_t i = 0; i < entries.size(); i++)
        if (i == 0 || entries[i].size() < shortest)
            shortest = entries[i].size();
    return shortest;
}

// Entries known to occur in the line being expanded.  The line only grows
// while it is expanded, so an entry found in it stays there: each entry is
// searched for at most once per expansion, however often it is drawn.
uint32_t expansion = 0;
std::vector<uint32_t> found_in[word_classes];

void start_expansion()
{
    if (++expansion == 0) {
        for (std::vector<uint32_t>& found : found_in)
            found.assign(found.size(), 0);
        expansion = 1;
    }
}

bool occurs(const std::string& line, int c, int i)
{
    std::vector<uint32_t>& found = found_in[c];
    if (found.size() <= static_cast<size_t>(i))
        found.resize(word_table.words[c].size(), 0);
    if (found[i] == expansion)
        return true;
    const std::string& word = word_table.words[c][i];
    // memmem is linear in the worst case, and an empty word occurs anywhere.
    if (!memmem(line.data(), line.size(), word.data(), word.size()))
        return false;
    found[i] = expansion;
    return true;
}

void fresh_word(std::string& line, int c)
{
    const std::vector<std::string>& entries = word_table.words[c];
    if (entries.empty())
        return;
    int n = static_cast<int>(entries.size());
    int i = random_index(n);
    for (int tries = 1; tries < fresh_word_tries && occurs(line, c, i); tries++)
        i = random_index(n);
    line += entries[i];
}

void expand(std::string& line, int t)
{
    // Byte by byte: a placeholder letter counts also as the second byte of
    // a double-byte character.
    for (char b : word_table.words[template_class][t]) {
        const Placeholder* p = placeholder_for(b);
        if (!p) {
            line += b;
            continue;
        }
        if (p->optional_class >= 0 && chance(settings.frequency + p->chance_offset))
            fresh_word(line, p->optional_class);
        fresh_word(line, p->main_class);
    }
}

}  // namespace

const Placeholder* placeholder_for(char b)
{
    // The chance factor of the optional word is the frequency plus the offset.
    static const Placeholder person = {'J', PERSON, MODIFIER, 2};
    static const Placeholder verb = {'d', VERB, ADVERB, 0};
    static const Placeholder noun = {'m', NOUN, MODIFIER, 0};
    static const Placeholder phrase = {'n', PHRASE, -1, 0};
    switch (b) {
    case 'J':
        return &person;
    case 'd':
        return &verb;
    case 'm':
        return &noun;
    case 'n':
        return &phrase;
    default:
        return nullptr;
    }
}

size_t shortest_expansion(int t, bool with_ending)
{
    size_t length = with_ending ? shortest_word(ENDING) : 0;
    for (char b : word_table.words[template_class][t]) {
        const Placeholder* p = placeholder_for(b);
        if (!p) {
            length++;
            continue;
        }
        length += shortest_word(p->main_class);
        if (p->optional_class >= 0 && !chance_can_fail(settings.frequency + p->chance_offset))
            length += shortest_word(p->optional_class);
    }
    return length;
}

namespace {

void build_line(std::string& line, int t, bool with_ending)
{
    line.clear();
    start_expansion();
    expand(line, t);
    if (with_ending)
        line += random_word(ENDING);
}

// Builds the line from template t; under the one-line limit, builds it again
// until it fits, or keeps the shortest of a bounded number of tries.
void compose_line(std::string& line, int t, bool with_ending, size_t limit)
{
    build_line(line, t, with_ending);
    if (!settings.one_line_limit || line.size() <= limit)
        return;
    if (shortest_expansion(t, with_ending) > limit)
        return;
    std::string shortest = line;
    size_t built = line.size();
    for (int tries = 1; tries < rebuild_tries && built < rebuild_budget; tries++) {
        build_line(line, t, with_ending);
        built += line.size();
        if (line.size() <= limit)
            return;
        if (line.size() < shortest.size())
            shortest = line;
    }
    line = std::move(shortest);
}

}  // namespace

void seed_random(uint16_t seed)
{
    random_state = seed;
}

int draw()
{
    random_state = random_state * 22695477u + 1u;
    return static_cast<int>((random_state >> 16) & 0x7FFF);
}

int random_index(int n)
{
    return n * draw() / 32768;
}

bool chance(int k)
{
    return k * draw() / 32768 == 0;
}

const std::string& random_word(int c)
{
    static const std::string none;
    const std::vector<std::string>& entries = word_table.words[c];
    if (entries.empty())
        return none;
    return entries[random_index(static_cast<int>(entries.size()))];
}

void append_fresh_word(std::string& line, int c)
{
    start_expansion();
    fresh_word(line, c);
}

void expand_template(std::string& line, int t)
{
    start_expansion();
    expand(line, t);
}

void compose_maxim(std::string& maxim_line, std::string& attribution_line)
{
    int templates = static_cast<int>(word_table.words[template_class].size());
    if (templates == 0)
        return;
    int t = random_index(templates - 1);
    compose_line(maxim_line, t, true, maxim_limit);
    compose_line(attribution_line, templates - 1, false, attribution_limit);

    static std::string screen;
    screen.clear();
    append_colour(screen, 10);
    screen += '\n';
    screen += word_table.title;
    screen += "\n\n";
    append_colour(screen, 7);
    screen += "  ";
    screen += maxim_line;
    screen += "\n\n";
    append_colour(screen, 13);
    screen += "                    ";
    screen += attribution_line;
    screen += '\n';
    console_write(screen);
}

void set_colour(int i)
{
    std::string escape;
    append_colour(escape, i);
    console_write(escape);
}
