#include <cstring>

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

size_t search_work = 0;

// Whether word is a byte substring of line; an empty word is in any line.
bool contains(const std::string& line, const std::string& word)
{
    search_work += line.size();
    return memmem(line.data(), line.size(), word.data(), word.size()) != nullptr;
}

// Whether the chance test with factor k can fail: it cannot for -1, 0, 1.
bool chance_can_fail(int k)
{
    return k < -1 || k > 1;
}

}  // namespace

size_t take_search_work()
{
    size_t work = search_work;
    search_work = 0;
    return work;
}

const Placeholder* placeholder_for(char b)
{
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

void append_fresh_word(std::string& line, int c)
{
    const std::vector<std::string>& entries = word_table.words[c];
    int n = static_cast<int>(entries.size());
    int i = random_index(n);
    for (int tries = 1; tries < fresh_word_tries && contains(line, entries[i]); tries++)
        i = random_index(n);
    line += entries[i];
}

void expand_template(std::string& line, int t)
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
            append_fresh_word(line, p->optional_class);
        append_fresh_word(line, p->main_class);
    }
}

size_t shortest_expansion(int t, bool with_ending)
{
    const size_t* shortest = word_table.shortest;
    size_t length = with_ending ? shortest[ENDING] : 0;
    for (char b : word_table.words[template_class][t]) {
        const Placeholder* p = placeholder_for(b);
        if (!p) {
            length++;
            continue;
        }
        length += shortest[p->main_class];
        if (p->optional_class >= 0 && !chance_can_fail(settings.frequency + p->chance_offset))
            length += shortest[p->optional_class];
    }
    return length;
}
