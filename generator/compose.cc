#include <cstring>
#include <string_view>

#include "dictionary/dictionary.h"
#include "driver/driver.h"
#include "generator/generator.h"
#include "platform/platform.h"

const int16_t colour_table[16] = {0, 30, 32, 32, 34, 34, 31, 36, 31, 31, 33, 33, 32, 35, 37, 37};

namespace {

constexpr int rebuild_tries = 100;
// Rebuilding also stops once this much text has been built for one line:
// only dictionaries of huge words get near it.
constexpr size_t rebuild_budget = 1 << 20;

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

const std::string& colour_escape(int i)
{
    return settings.colour ? colour_escapes.escape[i] : no_escape;
}

void build_line(std::string& line, int t, bool with_ending)
{
    line.clear();
    expand_template(line, t);
    if (with_ending)
        line += random_word(ENDING);
}

// Builds the line from template t; under the one-line limit, builds it again
// until it fits, or keeps the shortest of a bounded number of tries.  A
// template that cannot fit at all is built once.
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
