#include "checker/checker.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "base/format_text.h"
#include "dictionary/dictionary.h"
#include "generator/generator.h"
#include "messages/checker_messages.h"
#include "platform/platform.h"

namespace {

constexpr size_t title_width = 79;
constexpr int samples = 4000;
// The bytes the samples may build and search: some hundred times what
// 4,000 samples of an ordinary dictionary take.
constexpr size_t sampling_budget = size_t(256) << 20;
// Reports of one kind shown; the rest are counted.
constexpr int reports_per_kind = 20;

struct Diagnostic {
    int line;   // 0: the file as a whole
    bool error;
    std::string text;
    char32_t character = 0;   // a character code page 932 lacks, shown after text
    std::string after;        // what follows the character
    int repeats = 0;          // the same report on later lines, folded into this one
    int last_line = 0;
};

// The reports of one kind: one of the texts they are formatted from.
struct Kind {
    bool error = false;
    int shown = 0;
    int more = 0;           // past reports_per_kind, and only counted
    int first_line = 0;
    size_t last = 0;        // the index of its last report
};

struct Entry {
    std::string text;
    std::string line_text;   // the line as read, for the bytes a NUL hides
    int line;
};

struct Check {
    std::string path;
    WordTable table;
    int section = 0;
    bool utf8 = false;
    std::string labels[word_classes];
    std::vector<Entry> entries[word_classes];
    Entry title{"", "", 0};
    int first_marker_line = 0;
    int last_line = 0;
    std::vector<Diagnostic> diagnostics;
    std::map<const char*, Kind> kinds;
    std::vector<const char*> kind_order;
};

// Notes a report of a kind.  The same report on a following line is folded
// into the last one, unless each is to be named, and past a number of
// reports of a kind they are only counted, so that any dictionary gives a
// report of bounded size.
void report(Check& check, int line, bool error, const char* kind, const std::string& text, char32_t character = 0,
            const std::string& after = "", bool fold = true)
{
    auto [at, fresh] = check.kinds.emplace(kind, Kind{});
    Kind& k = at->second;
    if (fresh) {
        k.error = error;
        k.first_line = line;
        check.kind_order.push_back(kind);
    }
    if (k.shown > 0 && fold) {
        Diagnostic& last = check.diagnostics[k.last];
        if (last.text == text && last.character == character && last.after == after && line > last.last_line) {
            last.repeats++;
            last.last_line = line;
            return;
        }
    }
    if (k.shown == reports_per_kind) {
        k.more++;
        return;
    }
    k.shown++;
    k.last = check.diagnostics.size();
    check.diagnostics.push_back({line, error, text, character, after, 0, line});
}

std::string class_name(const Check& check, int c)
{
    const std::string& label = check.labels[c];
    return label.empty() ? format_text(chk_class, c + 1) : format_text(chk_class_labelled, c + 1, label.c_str());
}

// The first byte that is not part of a code page 932 character.
size_t first_bad_byte(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        size_t n = cp932_character_length(s, i);
        if (n == 0)
            return i;
        i += n;
    }
    return std::string::npos;
}

std::string_view without_line_feed(std::string_view piece)
{
    return !piece.empty() && piece.back() == '\n' ? piece.substr(0, piece.size() - 1) : piece;
}

// Reads the bytes with the program's own loader, one piece at a time, and
// notes where each entry came from and where the loader would stop.
void read_dictionary(Check& check, std::string bytes)
{
    TextFile file;
    start_word_table(check.table, file, std::move(bytes));
    int line = 0;
    std::string_view text;
    // Formatted once a class: a file of short lines can hold millions.
    std::string too_many[word_classes];
    while (text_read_line(file, text)) {
        line++;
        check.last_line = line;
        size_t length = without_line_feed(text).size();
        if (length > line_piece)
            report(check, line, false, chk_long_line.text, format_text(chk_long_line, length));
        // A long line's pieces are lines of their own: a comment's tail is
        // a word, and a piece that starts with * a marker.
        size_t offset = 0;
        bool comment = false;
        for (std::string_view piece; next_piece(text, piece); offset += piece.size()) {
            LineKind kind = line_kind(piece);
            int section = check.section;
            if (offset == 0) {
                comment = kind == LINE_SKIPPED && length > line_piece;
            } else if (kind == LINE_MARKER) {
                report(check, line, false, chk_piece_marker.text, format_text(chk_piece_marker, offset + 1));
            } else if (comment && kind == LINE_ENTRY) {
                std::string where = section == 0 ? chk_the_title : class_name(check, section - 1);
                report(check, line, false, chk_comment_tail.text,
                       format_text(chk_comment_tail, length, where.c_str(), std::string(entry_text(piece)).c_str()));
                comment = false;
            }
            LoadResult result = load_piece(check.section, check.table, piece);
            if (kind == LINE_MARKER && check.section == 1)
                check.first_marker_line = line;
            if (kind == LINE_MARKER && check.section <= word_classes)
                check.labels[check.section - 1] = without_line_feed(piece).substr(1);
            if (kind == LINE_ENTRY && section == 0)
                check.title = {std::string(check.table.title), std::string(without_line_feed(piece)), line};
            if (kind == LINE_ENTRY && section >= 1 && section <= word_classes) {
                // Past the first word too many the loader has stopped: the
                // rest are counted, not kept.
                std::vector<std::string_view>& words = check.table.words[section - 1];
                if (words.size() > class_maximum + 1)
                    words.pop_back();
                else
                    check.entries[section - 1].push_back(
                        {std::string(words.back()), std::string(without_line_feed(piece)), line});
            }
            switch (result) {
            case LOAD_OK:
                break;
            case LOAD_EMPTY_CLASS:
                report(check, line, true, chk_empty_class.text,
                       format_text(chk_empty_class, class_name(check, section - 1).c_str()));
                break;
            case LOAD_TOO_MANY_WORDS:
                if (too_many[section - 1].empty())
                    too_many[section - 1] = format_text(chk_too_many, class_name(check, section - 1).c_str());
                report(check, line, true, chk_too_many.text, too_many[section - 1]);
                break;
            case LOAD_AFTER_LAST_CLASS:
                report(check, line, true, chk_after_last, chk_after_last);
                break;
            }
        }
    }

    // The section the end of the file closes is not tested while loading.
    int sections = check.section;
    if (sections < word_classes)
        report(check, check.last_line, true, chk_missing_classes.text, format_text(chk_missing_classes, sections));
    else if (sections == word_classes && check.table.words[word_classes - 1].empty())
        report(check, check.last_line, true, chk_empty_class.text,
               format_text(chk_empty_class, class_name(check, word_classes - 1).c_str()));
}

// The first byte that kept a file that is mostly UTF-8 from being read as
// UTF-8: the one report the reader needs before all that follows from it.
void check_encoding(Check& check, const std::string& bytes)
{
    Utf8Reading reading = read_as_utf8(bytes);
    if (reading.bad_bytes == 0 || reading.characters <= reading.bad_bytes)
        return;
    int line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(reading.first_bad), '\n'));
    report(check, 0, false, chk_not_utf8.text,
           format_text(chk_not_utf8, line, static_cast<unsigned char>(bytes[reading.first_bad])));
}

// Characters code page 932 lacks, where they are read: in the title and the
// entries, not in comments; and the stray bytes of a UTF-8 file, wherever
// they are.  A note that stands for more than itself counts the rest with
// its kind, and the text of the same character is formatted once.
void check_lacking(Check& check, const std::vector<LackingCharacter>& lacking)
{
    std::set<int> lines;
    if (check.title.line > 0)
        lines.insert(check.title.line);
    for (const std::vector<Entry>& entries : check.entries)
        for (const Entry& e : entries)
            lines.insert(e.line);
    std::string text;
    const LackingCharacter* formatted = nullptr;
    for (const LackingCharacter& c : lacking) {
        bool stray = c.code_point == 0;
        if (!stray && !lines.count(c.line))
            continue;
        const char* kind = stray ? chk_stray_byte.text : chk_lacking_character.text;
        if (!formatted || formatted->code_point != c.code_point || formatted->stray != c.stray) {
            text = stray ? format_text(chk_stray_byte, unsigned{c.stray})
                         : format_text(chk_lacking_character, static_cast<unsigned>(c.code_point));
            formatted = &c;
        }
        if (stray)
            report(check, c.line, false, kind, text, 0, "", false);   // each where it is
        else
            report(check, c.line, false, kind, text, c.code_point, chk_lacking_character_after);
        check.kinds[kind].more += static_cast<int>(std::min<size_t>(c.count - 1, 1 << 30));
    }
}

void check_bytes(Check& check, const Entry& entry)
{
    size_t nul = entry.line_text.find('\0');
    if (nul != std::string::npos)
        report(check, entry.line, false, chk_nul_byte.text, format_text(chk_nul_byte, static_cast<int>(nul + 1)));
    for (size_t i = 0; i < entry.text.size(); i++) {
        if (is_control_byte(entry.text[i])) {
            report(check, entry.line, false, chk_control_byte.text,
                   format_text(chk_control_byte, static_cast<int>(i + 1), static_cast<unsigned char>(entry.text[i])));
            break;
        }
    }
    size_t bad = first_bad_byte(entry.text);
    if (bad != std::string::npos)
        report(check, entry.line, false, chk_bad_byte.text,
               format_text(chk_bad_byte, static_cast<int>(bad + 1), static_cast<unsigned char>(entry.text[bad])));
}

void check_entries(Check& check)
{
    if (check.title.line > 0) {
        check_bytes(check, check.title);
        if (check.title.text.size() > title_width)
            report(check, check.title.line, false, chk_long_title.text, format_text(chk_long_title, check.title.text.size()));
    }
    for (int c = 0; c < word_classes; c++) {
        std::map<std::string, int> first_line;
        for (const Entry& e : check.entries[c]) {
            check_bytes(check, e);
            auto [at, fresh] = first_line.emplace(e.text, e.line);
            if (!fresh)
                report(check, e.line, false, chk_duplicate.text, format_text(chk_duplicate, e.text.c_str(), at->second));
        }
    }
}

// The literal runs of a template before the first placeholder that draws
// from class c: a word found in one of them is in the line each time the
// class is drawn.  False when the template never draws from c.
bool runs_before_class(const std::string& text, int c, std::vector<std::string>& runs)
{
    runs.assign(1, "");
    for (char b : text) {
        const Placeholder* p = placeholder_for(b);
        if (!p)
            runs.back() += b;
        else if (p->main_class == c || p->optional_class == c)
            return true;
        else
            runs.emplace_back();
    }
    return false;
}

bool in_runs(const std::vector<std::string>& runs, const std::string& word)
{
    for (const std::string& run : runs)
        if (memmem(run.data(), run.size(), word.data(), word.size()))
            return true;
    return false;
}

void check_template(Check& check, const Entry& t, int index)
{
    for (size_t i = 0; i < t.text.size();) {
        size_t n = cp932_character_length(t.text, i);
        if (n == 2 && placeholder_for(t.text[i + 1]))
            report(check, t.line, false, chk_hidden_placeholder.text,
                   format_text(chk_hidden_placeholder, t.text.substr(i, 2).c_str(), t.text[i + 1]));
        i += n == 0 ? 1 : n;
    }

    int needed[word_classes] = {};
    for (char b : t.text)
        if (const Placeholder* p = placeholder_for(b))
            needed[p->main_class]++;
    std::vector<std::string> runs;
    for (int c = 0; c < word_classes; c++) {
        // The text before the first draw is in the line at every later one.
        if (!runs_before_class(t.text, c, runs))
            continue;
        std::set<std::string> distinct;
        for (const Entry& e : check.entries[c]) {
            if (e.text.empty() || !distinct.insert(e.text).second)
                continue;
            if (in_runs(runs, e.text))
                report(check, t.line, false, chk_never_chosen.text,
                       format_text(chk_never_chosen, class_name(check, c).c_str(), e.text.c_str(), e.line));
        }
        if (static_cast<size_t>(needed[c]) > distinct.size())
            report(check, t.line, false, chk_too_few_words.text, format_text(chk_too_few_words, class_name(check, c).c_str(), needed[c], distinct.size()));
    }

    int templates = static_cast<int>(check.entries[template_class].size());
    if (index < templates - 1 || templates == 1) {
        size_t shortest = shortest_expansion(check.table, ComposeOptions{}, index, true);
        if (shortest > maxim_limit)
            report(check, t.line, false, chk_never_fits.text, format_text(chk_never_fits, shortest, maxim_limit));
    }
    if (index == templates - 1) {
        size_t shortest = shortest_expansion(check.table, ComposeOptions{}, index, false);
        if (shortest > attribution_limit)
            report(check, t.line, false, chk_never_fits.text, format_text(chk_never_fits, shortest, attribution_limit));
    }
}

// The classes the maxim templates draw words from.
void maxim_classes(const Check& check, bool (&used)[word_classes])
{
    const std::vector<Entry>& templates = check.entries[template_class];
    for (size_t t = 0; t + 1 < templates.size() || (t == 0 && templates.size() == 1); t++)
        for (char b : templates[t].text)
            if (const Placeholder* p = placeholder_for(b)) {
                used[p->main_class] = true;
                if (p->optional_class >= 0)
                    used[p->optional_class] = true;
            }
}

// An ending is appended without a test against the line: a word in it can
// stand in the line already.
void check_endings(Check& check)
{
    bool used[word_classes] = {};
    maxim_classes(check, used);
    for (const Entry& ending : check.entries[ENDING])
        for (int c = 0; c < template_class; c++) {
            if (!used[c] || c == ENDING)
                continue;
            for (const Entry& word : check.entries[c])
                if (!word.text.empty() && ending.text.find(word.text) != std::string::npos) {
                    report(check, ending.line, false, chk_ending_has_word.text,
                           format_text(chk_ending_has_word, ending.text.c_str(), class_name(check, c).c_str(),
                                       word.text.c_str(), word.line));
                    break;
                }
        }
}

// Whether text starts with one of the items of list, each width bytes long.
bool starts_with_one_of(std::string_view text, const char* list, size_t width)
{
    for (const char* p = list; *p; p += width)
        if (text.substr(0, width) == std::string_view(p, width))
            return true;
    return false;
}

// The particle, two bytes, at the start or the end of text, or empty.
std::string particle_at(const std::string& text, bool at_end)
{
    if (text.size() < 2)
        return "";
    std::string two = text.substr(at_end ? text.size() - 2 : 0, 2);
    return starts_with_one_of(two, chk_particles, 2) ? two : "";
}

// A word that ends in a particle, put where a template puts a particle right
// after it: にはも, がは and the like.  Each word once for each particle put
// after its class, with the first template that puts it there.
void check_particles(Check& check)
{
    struct Slot {
        int c;
        std::string particle;
        int template_line;
    };
    std::vector<Slot> slots;
    std::set<std::pair<int, std::string>> seen;
    for (const Entry& t : check.entries[template_class]) {
        for (size_t i = 0; i < t.text.size(); i++) {
            const Placeholder* p = placeholder_for(t.text[i]);
            std::string after = p ? particle_at(t.text.substr(i + 1, 2), false) : "";
            if (!after.empty() && seen.insert({p->main_class, after}).second)
                slots.push_back({p->main_class, after, t.line});
        }
    }
    for (const Slot& slot : slots) {
        for (const Entry& word : check.entries[slot.c]) {
            std::string before = particle_at(word.text, true);
            if (!before.empty() && !starts_with_one_of(before + slot.particle, chk_good_particle_pairs, 4))
                report(check, word.line, false, chk_particle_pair.text,
                       format_text(chk_particle_pair, word.text.c_str(), slot.template_line, slot.particle.c_str(),
                                   word.text.c_str(), slot.particle.c_str()));
        }
    }
}

// A word that opens with a bracket (a book's title in 『』, say) in a class
// that gets an optional word in front: the modifier lands outside the
// brackets, 貧しい『...』, which reads as a slip.
void check_bracketed_words(Check& check)
{
    bool reported[word_classes] = {};
    for (const Entry& t : check.entries[template_class])
        for (char b : t.text) {
            const Placeholder* p = placeholder_for(b);
            if (!p || p->optional_class < 0 || reported[p->main_class])
                continue;
            reported[p->main_class] = true;
            for (const Entry& word : check.entries[p->main_class])
                if (starts_with_one_of(word.text, chk_opening_brackets, 2))
                    report(check, word.line, false, chk_bracket_after_optional.text,
                           format_text(chk_bracket_after_optional, word.text.c_str(),
                                       class_name(check, p->optional_class).c_str()));
        }
}

// The length of the white space, blanks, tabs and ideographic spaces, that
// text starts with at i.
size_t space_at(const std::string& text, size_t i)
{
    if (text[i] == ' ' || text[i] == '\t')
        return 1;
    return text.compare(i, 2, "\x81\x40") == 0 ? 2 : 0;
}

// The text's white space before its first other character and after its
// last; a text of white space only is all lead.
void spaces_around(const std::string& text, size_t& lead, size_t& trail)
{
    lead = 0;
    while (lead < text.size() && space_at(text, lead) > 0)
        lead += space_at(text, lead);
    size_t end = lead;   // just after the last character that is not white space
    for (size_t i = lead; i < text.size();) {
        size_t n = space_at(text, i);
        if (n == 0) {
            n = std::max<size_t>(1, cp932_character_length(text, i));
            end = i + n;
        }
        i += n;
    }
    trail = lead == text.size() ? 0 : text.size() - end;
}

bool is_ascii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// An entry whose white space or # is not what its author meant: a comment
// after a word or behind blanks, blanks around a word or a word of blanks,
// all of which the maxims show.
void check_spaces(Check& check, int c, const Entry& e, std::map<std::string, const Entry*>& trimmed)
{
    if (e.text.empty())
        return;
    size_t lead, trail;
    spaces_around(e.text, lead, trail);
    if (lead == e.text.size()) {
        report(check, e.line, false, chk_blank_word, chk_blank_word);
        return;
    }
    bool comment = false;
    if (e.text[lead] == '#' && lead > 0) {
        report(check, e.line, false, chk_indented_comment.text, format_text(chk_indented_comment, e.text.c_str()));
        comment = true;
    }
    for (size_t i = lead; !comment && i < e.text.size();) {
        size_t n = space_at(e.text, i);
        if (n > 0 && i + n < e.text.size() && e.text[i + n] == '#') {
            report(check, e.line, false, chk_comment_after_word.text, format_text(chk_comment_after_word, e.text.c_str()));
            comment = true;
        }
        i += n > 0 ? n : std::max<size_t>(1, cp932_character_length(e.text, i));
    }
    if (comment)
        return;
    if (lead > 0)
        report(check, e.line, false, chk_leading_space.text, format_text(chk_leading_space, e.text.c_str()));
    // A modifier or an adverb in English is joined to its word by a blank
    // of its own.
    bool joins_word = (c == MODIFIER || c == ADVERB) && is_ascii(e.text);
    if (trail > 0 && !(joins_word && lead == 0))
        report(check, e.line, false, chk_trailing_space.text, format_text(chk_trailing_space, e.text.c_str()));
    std::string bare = e.text.substr(lead, e.text.size() - lead - trail);
    auto [at, fresh] = trimmed.emplace(bare, &e);
    if (!fresh && at->second->text != e.text)
        report(check, e.line, false, chk_duplicate_but_space.text,
               format_text(chk_duplicate_but_space, e.text.c_str(), at->second->line, at->second->text.c_str()));
}

// How many words of each class one line can draw, at most: by any template
// for its own line, the optional words counted.
void draws_per_line(const Check& check, int (&draws)[word_classes])
{
    for (const Entry& t : check.entries[template_class]) {
        int here[word_classes] = {};
        for (char b : t.text)
            if (const Placeholder* p = placeholder_for(b)) {
                here[p->main_class]++;
                if (p->optional_class >= 0)
                    here[p->optional_class]++;
            }
        for (int c = 0; c < word_classes; c++)
            draws[c] = std::max(draws[c], here[c]);
    }
}

// A word that holds another of its class, in a class a line draws twice:
// the shorter may follow the longer, and the same word shows twice.
void check_words_held(Check& check)
{
    int draws[word_classes] = {};
    draws_per_line(check, draws);
    for (int c = 0; c < template_class; c++) {
        if (draws[c] < 2)
            continue;
        const std::vector<Entry>& entries = check.entries[c];
        for (const Entry& word : entries)
            for (const Entry& held : entries)
                if (!held.text.empty() && held.text.size() < word.text.size() &&
                    word.text.find(held.text) != std::string::npos) {
                    report(check, word.line, false, chk_word_holds_word.text,
                           format_text(chk_word_holds_word, word.text.c_str(), held.text.c_str(), held.line,
                                       held.text.c_str()));
                    break;
                }
    }
}

bool is_ascii_letter(char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// The characters of a template that look like placeholders and are not, or
// are and do not look it: a full-width letter, and a placeholder letter in
// an English word.
void check_template_letters(Check& check, const Entry& t)
{
    static const char* const full_width[][2] = {{"\x82\x69", "J"}, {"\x82\x84", "d"}, {"\x82\x8D", "m"}, {"\x82\x8E", "n"}};
    for (size_t i = 0; i < t.text.size();) {
        size_t n = std::max<size_t>(1, cp932_character_length(t.text, i));
        for (const auto& f : full_width)
            if (n == 2 && t.text.compare(i, 2, f[0]) == 0)
                report(check, t.line, false, chk_full_width_placeholder.text,
                       format_text(chk_full_width_placeholder, f[0], f[1][0]));
        if (n == 1 && is_ascii_letter(t.text[i])) {
            size_t end = i;
            bool placeholder = false, letter = false;
            for (; end < t.text.size() && is_ascii_letter(t.text[end]); end++)
                (placeholder_for(t.text[end]) ? placeholder : letter) = true;
            if (placeholder && letter)
                report(check, t.line, false, chk_placeholder_in_word.text,
                       format_text(chk_placeholder_in_word, t.text.substr(i, end - i).c_str()));
            n = end - i;
        }
        i += n;
    }
}

bool reads_as_attribution(const std::string& text)
{
    size_t lead, trail;
    spaces_around(text, lead, trail);
    std::string_view rest = std::string_view(text).substr(lead);
    return rest.substr(0, 1) == "-" || rest.substr(0, 1) == "~" || starts_with_one_of(rest, chk_attribution_dashes, 2);
}

// Slips the loader takes as the author wrote them, and the maxims show.
void check_slips(Check& check)
{
    if (check.title.line == 0 && check.first_marker_line > 0)
        report(check, check.first_marker_line, false, chk_no_title, chk_no_title);
    for (int c = 0; c < word_classes; c++) {
        std::map<std::string, const Entry*> trimmed;
        for (const Entry& e : check.entries[c])
            check_spaces(check, c, e, trimmed);
    }
    const std::vector<Entry>& templates = check.entries[template_class];
    for (const Entry& t : templates)
        check_template_letters(check, t);
    if (templates.size() == 1)
        report(check, templates[0].line, false, chk_no_maxim_template, chk_no_maxim_template);
    if (templates.size() > 1 && !reads_as_attribution(templates.back().text))
        for (size_t t = 0; t + 1 < templates.size(); t++)
            if (reads_as_attribution(templates[t].text)) {
                report(check, templates.back().line, false, chk_attribution_not_last.text,
                       format_text(chk_attribution_not_last, templates[t].line, templates[t].text.c_str()));
                break;
            }
    check_words_held(check);
}

// The share of first builds that fit, from the program's own generator;
// fewer samples for a dictionary whose builds are slow.
void first_try_fits(const WordTable& table, double& maxims, double& attributions)
{
    int templates = static_cast<int>(table.words[template_class].size());
    int maxim_fits = 0, attribution_fits = 0;
    std::string line;
    int made = 0;
    ComposeOptions options;
    Random random;
    for (size_t work = 0; made < samples && work < sampling_budget; made++) {
        seed_random(random, static_cast<uint16_t>(made * 16 + 1));
        work += build_line(table, options, random, line, random_index(random, templates - 1), true);
        maxim_fits += line.size() <= maxim_limit;
        work += build_line(table, options, random, line, templates - 1, false);
        attribution_fits += line.size() <= attribution_limit;
        work += line.size();
    }
    maxims = 100.0 * maxim_fits / made;
    attributions = 100.0 * attribution_fits / made;
}

// ---- The preview

constexpr int preview_builds = 400;   // first builds of each template
// The bytes the preview's builds may build and search, all templates
// together: a second or so on a dictionary of the longest words and
// templates, nothing near it on an ordinary one.
constexpr size_t preview_budget = size_t(32) << 20;
// The share of its first builds under which a word is said to fit seldom.
constexpr double seldom = 50.0;

struct WordFit {
    int placed = 0;
    int fitted = 0;
};

// The words of a class by their first two bytes (one, for a word of one),
// to find them in a line: a bit for each key that starts a word, and the
// words of each.
struct WordIndex {
    std::vector<bool> starts = std::vector<bool>(0x10100);
    std::unordered_map<uint32_t, std::vector<size_t>> by_start;
};

uint32_t key_of(std::string_view text)
{
    auto byte = [&](size_t i) { return uint32_t{static_cast<unsigned char>(text[i])}; };
    return text.size() == 1 ? 0x10000 | byte(0) : byte(0) << 8 | byte(1);
}

// The classes a template draws from, the ending of a maxim line included.
void classes_drawn(std::string_view text, bool with_ending, bool (&drawn)[word_classes])
{
    for (char b : text)
        if (const Placeholder* p = placeholder_for(b)) {
            drawn[p->main_class] = true;
            if (p->optional_class >= 0)
                drawn[p->optional_class] = true;
        }
    drawn[ENDING] |= with_ending;
}

// Notes which words of the classes drawn stand in the line, and whether it
// fit.  A line shows only which words it holds: a word that the template's
// own text holds is not told, a word found within a longer one of its
// class is taken for that one, and the ending is the longest that ends
// the line.
void note_words(const Check& check, const WordIndex (&index)[word_classes], const bool (&drawn)[word_classes],
                const std::string& text, const std::string& line, bool fits, std::vector<WordFit> (&fit)[word_classes])
{
    std::vector<size_t> found;
    for (int c = 0; c < template_class; c++) {
        if (!drawn[c])
            continue;
        const std::vector<Entry>& words = check.entries[c];
        found.clear();
        if (c == ENDING) {
            size_t longest = words.size();
            for (size_t w = 0; w < words.size(); w++) {
                const std::string& e = words[w].text;
                if (line.size() >= e.size() && line.compare(line.size() - e.size(), e.size(), e) == 0 &&
                    (longest == words.size() || e.size() > words[longest].text.size()))
                    longest = w;
            }
            if (longest < words.size())
                found.push_back(longest);
        } else {
            size_t covered = 0;   // the end of the last word found
            for (size_t at = 0; at < line.size(); at++) {
                size_t best = words.size();
                for (size_t n = 1; n <= 2 && at + n <= line.size(); n++) {
                    uint32_t key = key_of(std::string_view(line).substr(at, n));
                    if (!index[c].starts[key])
                        continue;
                    for (size_t w : index[c].by_start.at(key))
                        if (line.compare(at, words[w].text.size(), words[w].text) == 0 &&
                            (best == words.size() || words[w].text.size() > words[best].text.size()))
                            best = w;
                }
                if (best == words.size() || at + words[best].text.size() <= covered)
                    continue;
                covered = at + words[best].text.size();
                if (text.find(words[best].text) == std::string::npos &&
                    std::find(found.begin(), found.end(), best) == found.end())
                    found.push_back(best);
            }
        }
        for (size_t w : found) {
            fit[c][w].placed++;
            fit[c][w].fitted += fits;
        }
    }
}

// For every template the share of its first builds that fit its line, and
// for every word the share of the first builds it was put in that fit:
// from the program's own builds, each template from the same seeds.
void print_fits(const Check& check, const Preview& preview)
{
    const WordTable& table = check.table;
    const std::vector<Entry>& templates = check.entries[template_class];
    int last = static_cast<int>(templates.size()) - 1;
    WordIndex index[word_classes];
    std::vector<WordFit> fit[word_classes];
    for (int c = 0; c < template_class; c++) {
        fit[c].resize(check.entries[c].size());
        for (size_t w = 0; w < check.entries[c].size(); w++) {
            const std::string& text = check.entries[c][w].text;
            if (text.empty())
                continue;
            uint32_t key = key_of(std::string_view(text).substr(0, 2));
            index[c].starts[key] = true;
            index[c].by_start[key].push_back(w);
        }
    }
    console_write(format_text(chk_preview_templates, check.path.c_str(), preview_builds));
    // Fewer for a template whose builds are slow, as the share says.
    bool terminal = console_is_terminal();
    Random random;
    std::string line;
    for (int t = 0; t <= last; t++) {
        // The attribution template makes the attribution line; it makes a
        // saying only when it is the one template.
        bool attribution = t == last && last > 0;
        size_t limit = attribution ? attribution_limit : maxim_limit;
        bool drawn[word_classes] = {};
        classes_drawn(templates[size_t(t)].text, !attribution, drawn);
        size_t classes = static_cast<size_t>(std::count(std::begin(drawn), std::end(drawn), true));
        int fitted = 0, made = 0;
        for (size_t work = 0; made < preview_builds && work < preview_budget / templates.size(); made++) {
            seed_random(random, static_cast<uint16_t>(made * 16 + 1));
            // Finding the words costs some bytes' work for each byte and class.
            work += build_line(table, preview.options, random, line, t, !attribution) + line.size() * (1 + 8 * classes);
            bool fits = line.size() <= limit;
            fitted += fits;
            note_words(check, index, drawn, templates[size_t(t)].text, line, fits, fit);
        }
        std::string text = terminal ? visible(templates[size_t(t)].text) : templates[size_t(t)].text;
        console_write(format_text(attribution ? chk_preview_attribution_fit : chk_preview_template_fit,
                                  templates[size_t(t)].line, 100.0 * fitted / made, made, text.c_str()));
    }
    console_write(format_text(chk_preview_words, check.path.c_str()));
    for (int c = 0; c < template_class; c++) {
        console_write(format_text(chk_preview_class, class_name(check, c).c_str()));
        for (size_t w = 0; w < check.entries[c].size(); w++) {
            const Entry& e = check.entries[c][w];
            std::string text = terminal ? visible(e.text) : e.text;
            const WordFit& f = fit[c][w];
            if (f.placed == 0) {
                console_write(format_text(chk_preview_word_unseen, e.line, text.c_str(), e.text.size()));
                continue;
            }
            double share = 100.0 * f.fitted / f.placed;
            const char* remark = f.fitted == 0 ? chk_preview_never : share < seldom ? chk_preview_seldom : "";
            console_write(format_text(chk_preview_word_fit, e.line, text.c_str(), e.text.size(), share, f.placed,
                                      f.fitted, remark));
        }
    }
}

// The maxims of the preview, as zeto91 composes them from the seed, each
// with the line of its template; then the shares that fit.  False when the
// template asked for is none.
bool print_preview(const Check& check, const Preview& preview)
{
    const std::vector<Entry>& templates = check.entries[template_class];
    int only = -1;
    for (size_t t = 0; t < templates.size(); t++)
        if (templates[t].line == preview.template_line)
            only = static_cast<int>(t);
    if (preview.template_line > 0 && only < 0) {
        console_write(format_text(chk_no_template_there, check.path.c_str(), preview.template_line));
        return false;
    }
    console_write(format_text(chk_preview_seed, check.path.c_str(), unsigned{preview.seed}, preview.maxims,
                              preview.options.one_line_limit ? chk_preview_limit_on : chk_preview_limit_off,
                              preview.options.frequency, unsigned{preview.seed}));
    bool terminal = console_is_terminal();
    Random random;
    seed_random(random, preview.seed);
    Maxim maxim;
    for (int i = 0; i < preview.maxims; i++) {
        if (only >= 0)
            compose_from_template(check.table, preview.options, random, only, maxim);
        else
            compose_maxim(check.table, preview.options, random, maxim);
        std::string line = terminal ? visible(maxim.line) : maxim.line;
        std::string attribution = terminal ? visible(maxim.attribution) : maxim.attribution;
        console_write(format_text(chk_preview_maxim, line.c_str(), attribution.c_str()));
        console_write(format_text(chk_preview_from_template, templates[size_t(maxim.template_index)].line));
    }
    console_write("\n");
    print_fits(check, preview);
    return true;
}

// One report, its line's prefix and its text, with the dictionary's own
// bytes quoted: a terminal shows its control bytes rather than obeying
// them, as the program's display does.
void print_report(const Check& check, const Diagnostic& d, bool terminal)
{
    std::string text = terminal ? visible(d.text) : d.text;
    if (d.line == 0)
        text = format_text(d.error ? chk_file_error : chk_file_warning, check.path.c_str(), text.c_str());
    else
        text = format_text(d.error ? chk_error : chk_warning, check.path.c_str(), d.line, text.c_str());
    text.pop_back();
    console_write(text);
    if (d.character != 0) {
        console_write_character(d.character);
        console_write(d.after);
    }
    if (d.repeats > 0)
        console_write(format_text(chk_repeated, d.last_line, d.repeats + 1));
    console_write("\n");
}

// The reports, each kind up to its limit and then counted, and the summary.
// Returns the numbers of errors and warnings.
void print(const Check& check, int& errors, int& warnings)
{
    std::vector<Diagnostic> sorted = check.diagnostics;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
    bool terminal = console_is_terminal();
    errors = warnings = 0;
    for (const Diagnostic& d : sorted) {
        (d.error ? errors : warnings) += 1 + d.repeats;
        print_report(check, d, terminal);
    }
    for (const char* kind : check.kind_order) {
        const Kind& k = check.kinds.at(kind);
        if (k.more == 0)
            continue;
        (k.error ? errors : warnings) += k.more;
        std::string text = format_text(chk_more_of_kind, k.first_line, k.more, reports_per_kind);
        console_write(format_text(k.error ? chk_file_error : chk_file_warning, check.path.c_str(), text.c_str()));
    }
    std::string title = terminal ? visible(check.table.title) : std::string(check.table.title);
    console_write(format_text(chk_summary_title, check.path.c_str(), title.c_str()));
    console_write(check.utf8 ? chk_summary_utf8 : chk_summary_cp932);
    for (int c = 0; c < word_classes; c++)
        console_write(format_text(chk_summary_class, class_name(check, c).c_str(), check.entries[c].size()));
    size_t templates = check.entries[template_class].size();
    if (templates > 0)
        console_write(format_text(chk_summary_templates, templates - 1));
    if (errors == 0) {
        double maxims, attributions;
        first_try_fits(check.table, maxims, attributions);
        console_write(format_text(chk_summary_fit, maxims, attributions));
    }
    console_write(format_text(chk_summary_counts, check.path.c_str(), errors, warnings));
}

}  // namespace

CheckResult check_dictionary(const std::string& path, const Preview* preview)
{
    Check check;
    check.path = path;
    int fd;
    size_t size;
    if (!file_open_read(fd, path, size)) {
        static const char* const why[] = {chk_missing, chk_denied, chk_directory, chk_not_regular, chk_not_opened};
        console_write(format_text(chk_file_error, path.c_str(), why[open_failure(path)]));
        return CHECK_ERRORS;
    }
    // The file's bytes hold every entry: the memory they need is needed once.
    try {
        std::string bytes;
        ReadResult read = file_read_all(fd, size, dictionary_size_limit, bytes);
        file_close(fd);
        if (read != READ_OK) {
            console_write(
                format_text(chk_file_error, path.c_str(), read == READ_FAILED ? chk_not_read : chk_too_large));
            return CHECK_ERRORS;
        }
        std::vector<LackingCharacter> lacking;
        check.utf8 = to_dictionary_bytes(bytes, &lacking);
        if (!check.utf8)
            check_encoding(check, bytes);
        read_dictionary(check, std::move(bytes));
        check_lacking(check, lacking);
    } catch (const std::bad_alloc&) {
        file_close(fd);
        console_write(format_text(chk_file_error, path.c_str(), chk_out_of_memory));
        return CHECK_ERRORS;
    }

    check_entries(check);
    bool complete = true;
    for (const std::vector<std::string_view>& entries : check.table.words)
        complete &= !entries.empty();
    measure_shortest_entries(check.table);
    if (complete) {
        const std::vector<Entry>& templates = check.entries[template_class];
        for (size_t t = 0; t < templates.size(); t++)
            check_template(check, templates[t], static_cast<int>(t));
        check_endings(check);
        check_particles(check);
        check_bracketed_words(check);
    }
    check_slips(check);
    int errors, warnings;
    print(check, errors, warnings);
    if (preview && preview->maxims > 0 && errors == 0 && !print_preview(check, *preview))
        return CHECK_ERRORS;
    return errors > 0 ? CHECK_ERRORS : warnings > 0 ? CHECK_WARNINGS : CHECK_CLEAN;
}
