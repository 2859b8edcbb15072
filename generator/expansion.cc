#include <cstring>

#include "dictionary/dictionary.h"
#include "generator/generator.h"
#include "generator/generator_internal.h"

namespace {

constexpr int fresh_word_tries = 100;

// The chance factor of an optional word is the frequency plus the offset.
constexpr Placeholder person = {'J', PERSON, MODIFIER, 2};
constexpr Placeholder verb = {'d', VERB, ADVERB, 0};
constexpr Placeholder noun = {'m', NOUN, MODIFIER, 0};
constexpr Placeholder phrase = {'n', PHRASE, -1, 0};

// Indexed by byte, not a switch: every byte of every template is looked up.
struct PlaceholderBytes {
    const Placeholder* of[256] = {};
    constexpr PlaceholderBytes()
    {
        for (const Placeholder* p : {&person, &verb, &noun, &phrase})
            of[static_cast<unsigned char>(p->letter)] = p;
    }
};

constexpr PlaceholderBytes placeholder_bytes;

// Whether word is a byte substring of line; an empty word is in any line.
bool contains(Expansion& expansion, const std::string& line, std::string_view word)
{
    expansion.searched += line.size();
    // Long lines are left to memmem, which is linear there.
    if (line.size() > 1024)
        return memmem(line.data(), line.size(), word.data(), word.size()) != nullptr;
    return line.find(word) != std::string::npos;
}

// Whether the chance test with factor k can fail: it cannot for -1, 0, 1.
bool chance_can_fail(int k)
{
    return k < -1 || k > 1;
}

}  // namespace

const Placeholder* placeholder_for(char b)
{
    return placeholder_bytes.of[static_cast<unsigned char>(b)];
}

void append_fresh_word(Expansion& expansion, std::string& line, int c)
{
    const std::vector<std::string_view>& entries = expansion.table.words[c];
    int n = static_cast<int>(entries.size());
    int i = random_index(expansion.random, n);
    for (int tries = 1; tries < fresh_word_tries && contains(expansion, line, entries[size_t(i)]); tries++)
        i = random_index(expansion.random, n);
    line += entries[size_t(i)];
}

void expand_template(Expansion& expansion, std::string& line, int t)
{
    // Byte by byte: a placeholder letter counts also as the second byte of
    // a double-byte character.  Literal runs are appended whole.
    std::string_view text = expansion.table.words[template_class][size_t(t)];
    const char* p = text.data();
    const char* end = p + text.size();
    for (;;) {
        const char* run = p;
        while (p < end && !placeholder_for(*p))
            p++;
        if (p > run)
            line.append(run, size_t(p - run));
        if (p == end)
            break;
        const Placeholder* placeholder = placeholder_for(*p++);
        if (placeholder->optional_class >= 0 &&
            chance(expansion.random, expansion.frequency + placeholder->chance_offset))
            append_fresh_word(expansion, line, placeholder->optional_class);
        append_fresh_word(expansion, line, placeholder->main_class);
    }
}

size_t shortest_expansion(const WordTable& table, const ComposeOptions& options, int t, bool with_ending)
{
    const size_t* shortest = table.shortest;
    size_t length = with_ending ? shortest[ENDING] : 0;
    for (char b : table.words[template_class][size_t(t)]) {
        const Placeholder* p = placeholder_for(b);
        if (!p) {
            length++;
            continue;
        }
        length += shortest[p->main_class];
        if (p->optional_class >= 0 && !chance_can_fail(options.frequency + p->chance_offset))
            length += shortest[p->optional_class];
    }
    return length;
}
