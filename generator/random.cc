/*
 * Derives a 16-bit seed from the clock and process id, then steps a linear congruential generator
 * whose 15-bit draws pick words and settle chances. Each draw advances the caller's Random, so
 * adding or reordering calls changes what a seed yields.
 */
#include "generator/generator.h"
#include "generator/generator_internal.h"
#include "platform/platform.h"

namespace {

// Every bit of the input changes about half the bits of the result.
uint32_t mix32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

}  // namespace

uint16_t run_seed(uint64_t seconds, uint32_t nanoseconds, uint32_t process_id)
{
    uint32_t h = mix32(static_cast<uint32_t>(seconds >> 32));
    h = mix32(h ^ static_cast<uint32_t>(seconds));
    h = mix32(h ^ nanoseconds);
    h = mix32(h ^ process_id);
    return static_cast<uint16_t>(h);
}

uint16_t seed_of_this_run()
{
    uint64_t seconds;
    uint32_t nanoseconds;
    clock_now(seconds, nanoseconds);
    return run_seed(seconds, nanoseconds, process_id());
}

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
    // An n of 0 still uses up a draw. The product must fit an int, which holds for n up to 65,538.
    return n * draw(random) / 32768;
}

bool chance(Random& random, int k)
{
    // Division truncates toward zero, so a negative k can pass too: -2 * 16383 / 32768 is 0, while
    // -2 * 16384 / 32768 is -1.
    return k * draw(random) / 32768 == 0;
}

std::string_view random_word(const WordTable& table, Random& random, int c)
{
    const std::vector<std::string_view>& entries = table.words[c];
    return entries[size_t(random_index(random, static_cast<int>(entries.size())))];
}
