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

struct ColourEscapes {
    std::string escape[16];
    ColourEscapes()
    {
        for (int i = 0; i < 16; i++)
            escape[i] = "\x1b[" + std::to_string(colour_table[i]) + "m";
    }
};

const ColourEscapes colour_escapes;
const std::string no_escape;

// The escape for palette index i, or nothing when colour is off.
const std::string& colour_escape(int i)
{
    return settings.colour ? colour_escapes.escape[i] : no_escape;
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

// Whether word is a byte substring of line; an empty word is in any line.
bool contains(const std::string& line, const std::string& word)
{
    size_t n = word.size();
    if (n == 0)
        return true;
    if (n > line.size())
        return false;
    // Short lines, as nearly all are, are searched directly; memmem's set-up
    // costs more than the search there, but it is linear on long lines.
    if (line.size() * n > 16384)
        return memmem(line.data(), line.size(), word.data(), n) != nullptr;
    // Candidates are found by the word's second byte: the first byte of a
    // Japanese word is a lead byte that half the line shares, the second
    // is seldom there by chance.
    size_t k = n > 1 ? 1 : 0;
    const char* start = line.data();
    const char* p = start + k;
    const char* last = start + line.size() - n + k;
    while (p <= last) {
        p = static_cast<const char*>(memchr(p, word[k], last - p + 1));
        if (!p)
            return false;
        if (memcmp(p - k, word.data(), n) == 0)
            return true;
        p++;
    }
    return false;
}

bool occurs(const std::string& line, int c, int i)
{
    std::vector<uint32_t>& found = found_in[c];
    if (found.size() <= static_cast<size_t>(i))
        found.resize(word_table.words[c].size(), 0);
    if (found[i] == expansion)
        return true;
    if (!contains(line, word_table.words[c][i]))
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

// A template cut at its placeholders: each step is a run of literal bytes
// and the placeholder after it (none after the last run).
struct Step {
    uint32_t literal_start;
    uint32_t literal_length;
    const Placeholder* placeholder;
};

struct ParsedTemplate {
    bool parsed = false;
    std::string text;
    std::vector<Step> steps;
};

// Templates are parsed once and kept with their text: a template whose
// text differs from the one kept is parsed again, so a changed word table
// is never expanded from a stale parse.
std::vector<ParsedTemplate> parsed_templates;

const std::vector<Step>& steps_of(int t)
{
    const std::string& text = word_table.words[template_class][t];
    if (parsed_templates.size() <= static_cast<size_t>(t))
        parsed_templates.resize(t + 1);
    ParsedTemplate& parsed = parsed_templates[t];
    if (parsed.parsed && parsed.text == text)
        return parsed.steps;
    parsed.parsed = true;
    parsed.text = text;
    parsed.steps.clear();
    // Byte by byte: a placeholder letter counts also as the second byte of
    // a double-byte character.
    size_t literal = 0;
    for (size_t i = 0; i < text.size(); i++) {
        const Placeholder* p = placeholder_for(text[i]);
        if (!p)
            continue;
        parsed.steps.push_back({static_cast<uint32_t>(literal), static_cast<uint32_t>(i - literal), p});
        literal = i + 1;
    }
    parsed.steps.push_back({static_cast<uint32_t>(literal), static_cast<uint32_t>(text.size() - literal), nullptr});
    return parsed.steps;
}

void expand(std::string& line, int t)
{
    const std::string& text = word_table.words[template_class][t];
    for (const Step& step : steps_of(t)) {
        if (step.literal_length > 0)
            line.append(text.data() + step.literal_start, step.literal_length);
        const Placeholder* p = step.placeholder;
        if (!p)
            break;
        if (p->optional_class >= 0 && chance(settings.frequency + p->chance_offset))
            fresh_word(line, p->optional_class);
        fresh_word(line, p->main_class);
    }
}

}  // namespace

// The chance factor of an optional word is the frequency plus the offset.
const Placeholder person = {'J', PERSON, MODIFIER, 2};
const Placeholder verb = {'d', VERB, ADVERB, 0};
const Placeholder noun = {'m', NOUN, MODIFIER, 0};
const Placeholder phrase = {'n', PHRASE, -1, 0};

// Indexed by byte: expansion looks up every byte of every template.
struct PlaceholderBytes {
    const Placeholder* of[256] = {};
    PlaceholderBytes()
    {
        for (const Placeholder* p : {&person, &verb, &noun, &phrase})
            of[static_cast<unsigned char>(p->letter)] = p;
    }
};

const PlaceholderBytes placeholder_bytes;

const Placeholder* placeholder_for(char b)
{
    return placeholder_bytes.of[static_cast<unsigned char>(b)];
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
    static std::string shortest;
    shortest = line;
    size_t built = line.size();
    for (int tries = 1; tries < rebuild_tries && built < rebuild_budget; tries++) {
        build_line(line, t, with_ending);
        built += line.size();
        if (line.size() <= limit)
            return;
        if (line.size() < shortest.size())
            shortest = line;
    }
    line = shortest;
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

    // Assembled in one piece: a maxim a key is the speed of endless mode.
    const std::string_view pieces[] = {
        colour_escape(10), "\n", word_table.title, "\n\n", colour_escape(7), "  ", maxim_line, "\n\n",
        colour_escape(13), "                    ", attribution_line, "\n",
    };
    size_t length = 0;
    for (std::string_view piece : pieces)
        length += piece.size();
    static std::string screen;
    screen.resize(length);
    char* at = screen.data();
    for (std::string_view piece : pieces) {
        std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    }
    console_write(screen);
}

void set_colour(int i)
{
    console_write(colour_escape(i));
}
