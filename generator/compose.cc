#include <string>
#include <string_view>

#include "dictionary/dictionary.h"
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

std::string_view colour_escape(PaletteIndex i, bool colour)
{
    return colour ? colour_table[i] : std::string_view();
}

void append_shown(std::string& screen, std::string_view text, bool terminal)
{
    if (terminal)
        screen += visible(text);
    else
        screen += text;
}

void build_once(Expansion& expansion, std::string& line, int t, bool with_ending)
{
    line.clear();
    expand_template(expansion, line, t);
    if (with_ending)
        line += random_word(expansion.table, expansion.random, ENDING);
}

// Builds the line from template t; under the one-line limit, builds it again
// until it fits, or keeps the shortest of a bounded number of tries.  A
// template that cannot fit at all is built once.
void compose_line(Expansion& expansion, bool one_line_limit, std::string& line, int t, bool with_ending,
                  size_t limit, size_t& builds)
{
    expansion.searched = 0;
    builds++;
    build_once(expansion, line, t, with_ending);
    if (!one_line_limit || line.size() <= limit)
        return;
    if (shortest_expansion(expansion.table, {one_line_limit, expansion.frequency}, t, with_ending) > limit)
        return;
    std::string shortest = line;
    size_t work = expansion.searched + line.size();
    for (int tries = 1; tries < rebuild_tries && work < rebuild_budget; tries++) {
        expansion.searched = 0;
        builds++;
        build_once(expansion, line, t, with_ending);
        work += expansion.searched + line.size();
        if (line.size() <= limit)
            return;
        if (line.size() < shortest.size())
            shortest = line;
    }
    line = shortest;
}

}  // namespace

size_t build_line(const WordTable& table, const ComposeOptions& options, Random& random, std::string& line, int t,
                  bool with_ending)
{
    Expansion expansion{table, options.frequency, random};
    build_once(expansion, line, t, with_ending);
    return expansion.searched;
}

void compose_from_template(const WordTable& table, const ComposeOptions& options, Random& random, int t,
                           Maxim& maxim)
{
    Expansion expansion{table, options.frequency, random};
    int templates = static_cast<int>(table.words[template_class].size());
    maxim.template_index = t;
    maxim.lines_built = 0;
    compose_line(expansion, options.one_line_limit, maxim.line, t, true, maxim_limit, maxim.lines_built);
    compose_line(expansion, options.one_line_limit, maxim.attribution, templates - 1, false, attribution_limit,
                 maxim.lines_built);
}

void compose_maxim(const WordTable& table, const ComposeOptions& options, Random& random, Maxim& maxim)
{
    int templates = static_cast<int>(table.words[template_class].size());
    compose_from_template(table, options, random, random_index(random, templates - 1), maxim);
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

void show_maxim(std::string_view title, const Maxim& maxim, bool colour)
{
    // A terminal shows the dictionary's control bytes, rather than obeying them.
    bool terminal = console_is_terminal();
    std::string screen;
    screen.reserve(title.size() + maxim.line.size() + maxim.attribution.size() + 64);
    screen += colour_escape(TITLE_COLOUR, colour);
    screen += "\n";
    append_shown(screen, title, terminal);
    screen += "\n\n";
    screen += colour_escape(MAXIM_COLOUR, colour);
    screen += "  ";
    append_shown(screen, maxim.line, terminal);
    screen += "\n\n";
    screen += colour_escape(ATTRIBUTION_COLOUR, colour);
    screen += "                    ";
    append_shown(screen, maxim.attribution, terminal);
    screen += "\n";
    console_write(screen);
}

void set_colour(PaletteIndex i, bool colour)
{
    console_write(colour_escape(i, colour));
}
