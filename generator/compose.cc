#include <string>
#include <string_view>

#include "dictionary/dictionary.h"
#include "driver/driver.h"
#include "generator/generator.h"
#include "generator/generator_internal.h"
#include "platform/platform.h"

namespace {

// The escape of every palette index: its select-graphic-rendition code.
constexpr std::string_view colour_table[16] = {
    "\x1b[0m",  "\x1b[30m", "\x1b[32m", "\x1b[32m", "\x1b[34m", "\x1b[34m", "\x1b[31m", "\x1b[36m",
    "\x1b[31m", "\x1b[31m", "\x1b[33m", "\x1b[33m", "\x1b[32m", "\x1b[35m", "\x1b[37m", "\x1b[37m",
};

constexpr int rebuild_tries = 100;
// Rebuilding also stops once this many bytes have been built and searched
// for one line: only dictionaries of huge words and templates get near it,
// and it keeps every maxim within some milliseconds.
constexpr size_t rebuild_budget = 2 << 20;

std::string_view colour_escape(PaletteIndex i)
{
    return settings.colour ? colour_table[i] : std::string_view();
}

void append_shown(std::string& screen, std::string_view text, bool terminal)
{
    if (terminal)
        screen += visible(text);
    else
        screen += text;
}

size_t builds = 0;

// Builds the line from template t; under the one-line limit, builds it again
// until it fits, or keeps the shortest of a bounded number of tries.  A
// template that cannot fit at all is built once.
void compose_line(std::string& line, int t, bool with_ending, size_t limit)
{
    take_search_work();
    build_line(line, t, with_ending);
    if (!settings.one_line_limit || line.size() <= limit)
        return;
    if (shortest_expansion(t, with_ending) > limit)
        return;
    std::string shortest = line;
    size_t work = take_search_work() + line.size();
    for (int tries = 1; tries < rebuild_tries && work < rebuild_budget; tries++) {
        build_line(line, t, with_ending);
        work += take_search_work() + line.size();
        if (line.size() <= limit)
            return;
        if (line.size() < shortest.size())
            shortest = line;
    }
    line = shortest;
}

}  // namespace

void build_line(std::string& line, int t, bool with_ending)
{
    builds++;
    line.clear();
    expand_template(line, t);
    if (with_ending)
        line += random_word(ENDING);
}

bool is_control_byte(char c)
{
    unsigned char b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
}

std::string visible(std::string_view text)
{
    // Control bytes are never the second byte of a double-byte character.
    std::string out;
    for (char c : text) {
        if (!is_control_byte(c)) {
            out += c;
        } else {
            out += '^';
            out += c == 0x7F ? '?' : static_cast<char>(c + 0x40);
        }
    }
    return out;
}

size_t lines_built()
{
    return builds;
}

void compose_maxim(std::string& maxim_line, std::string& attribution_line)
{
    int templates = static_cast<int>(word_table.words[template_class].size());
    int t = random_index(templates - 1);
    compose_line(maxim_line, t, true, maxim_limit);
    compose_line(attribution_line, templates - 1, false, attribution_limit);

    // A terminal shows the dictionary's control bytes, rather than obeying them.
    bool terminal = console_is_terminal();
    std::string screen;
    screen.reserve(word_table.title.size() + maxim_line.size() + attribution_line.size() + 64);
    screen += colour_escape(TITLE_COLOUR);
    screen += "\n";
    append_shown(screen, word_table.title, terminal);
    screen += "\n\n";
    screen += colour_escape(MAXIM_COLOUR);
    screen += "  ";
    append_shown(screen, maxim_line, terminal);
    screen += "\n\n";
    screen += colour_escape(ATTRIBUTION_COLOUR);
    screen += "                    ";
    append_shown(screen, attribution_line, terminal);
    screen += "\n";
    console_write(screen);
}

void set_colour(PaletteIndex i)
{
    console_write(colour_escape(i));
}
