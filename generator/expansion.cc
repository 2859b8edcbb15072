#include <cstring>
#include <vector>

#include "dictionary/dictionary.h"
#include "driver/driver.h"
#include "generator/generator.h"

namespace {

constexpr int fresh_word_tries = 100;

// The chance factor of an optional word is the frequency plus the offset.
constexpr Placeholder person = {'J', PERSON, MODIFIER, 2};
constexpr Placeholder verb = {'d', VERB, ADVERB, 0};
constexpr Placeholder noun = {'m', NOUN, MODIFIER, 0};
constexpr Placeholder phrase = {'n', PHRASE, -1, 0};

// Indexed by byte: every byte of every template is looked up.
struct PlaceholderBytes {
    const Placeholder* of[256] = {};
    constexpr PlaceholderBytes()
    {
        for (const Placeholder* p : {&person, &verb, &noun, &phrase})
            of[static_cast<unsigned char>(p->letter)] = p;
    }
};

constexpr PlaceholderBytes placeholder_bytes;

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

// Whether the chance test with factor k can fail: it cannot for -1, 0, 1.
bool chance_can_fail(int k)
{
    return k < -1 || k > 1;
}

// The length of the shortest entry of every class.
void shortest_words(size_t (&shortest)[word_classes])
{
    for (int c = 0; c < word_classes; c++) {
        const std::vector<std::string>& entries = word_table.words[c];
        shortest[c] = entries.empty() ? 0 : entries[0].size();
        for (const std::string& entry : entries)
            if (entry.size() < shortest[c])
                shortest[c] = entry.size();
    }
}

}  // namespace

const Placeholder* placeholder_for(char b)
{
    return placeholder_bytes.of[static_cast<unsigned char>(b)];
}

void append_fresh_word(std::string& line, int c)
{
    start_expansion();
    fresh_word(line, c);
}

void expand_template(std::string& line, int t)
{
    start_expansion();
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

size_t shortest_expansion(int t, bool with_ending)
{
    size_t shortest[word_classes];
    shortest_words(shortest);
    size_t length = with_ending ? shortest[ENDING] : 0;
    for (const Step& step : steps_of(t)) {
        length += step.literal_length;
        const Placeholder* p = step.placeholder;
        if (!p)
            break;
        length += shortest[p->main_class];
        if (p->optional_class >= 0 && !chance_can_fail(settings.frequency + p->chance_offset))
            length += shortest[p->optional_class];
    }
    return length;
}
