#include "generator/generator.h"
#include "generator/generator_internal.h"

void seed_random(Random& random, uint16_t seed)
{
    random.state = seed;
}

int draw(Random& random)
{
    random.state = random.state * 22695477u + 1u;
    return static_cast<int>((random.state >> 16) & 0x7FFF);
}

int random_index(Random& random, int n)
{
    return n * draw(random) / 32768;
}

bool chance(Random& random, int k)
{
    return k * draw(random) / 32768 == 0;
}

std::string_view random_word(const WordTable& table, Random& random, int c)
{
    const std::vector<std::string_view>& entries = table.words[c];
    return entries[size_t(random_index(random, static_cast<int>(entries.size())))];
}
