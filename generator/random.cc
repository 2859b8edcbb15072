#include "dictionary/dictionary.h"
#include "generator/generator.h"
#include "generator/generator_internal.h"

namespace {

uint32_t state;

}  // namespace

void seed_random(uint16_t seed)
{
    state = seed;
}

uint32_t random_state()
{
    return state;
}

int draw()
{
    state = state * 22695477u + 1u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

int random_index(int n)
{
    return n * draw() / 32768;
}

bool chance(int k)
{
    return k * draw() / 32768 == 0;
}

std::string_view random_word(int c)
{
    const std::vector<std::string_view>& entries = word_table.words[c];
    return entries[size_t(random_index(static_cast<int>(entries.size())))];
}
