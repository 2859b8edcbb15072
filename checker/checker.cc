#include "checker/checker.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "dictionary/dictionary.h"
#include "driver/driver.h"
#include "generator/generator.h"
#include "messages/checker_messages.h"
#include "platform/platform.h"

namespace {

constexpr size_t line_piece = 255;
constexpr size_t title_width = 79;
constexpr int samples = 4000;

struct Diagnostic {
    int line;   // 0: the file as a whole
    bool error;
    std::string text;
};

struct Entry {
    std::string text;
    std::string line_text;   // the line as read, for the bytes a NUL hides
    int line;
};

struct Check {
    std::string path;
    WordTable table;
    Loader loader;
    std::string labels[word_classes];
    std::vector<Entry> entries[word_classes];
    Entry title{"", "", 0};
    std::string bytes;   // all that was read, for the encoding test
    int last_line = 0;
    std::vector<Diagnostic> diagnostics;
};

void report(Check& ck, int line, bool error, std::string text)
{
    ck.diagnostics.push_back({line, error, std::move(text)});
}

std::string class_name(const Check& ck, int c)
{
    const std::string& label = ck.labels[c];
    return label.empty() ? format_text(chk_class, c + 1) : format_text(chk_class_labelled, c + 1, label.c_str());
}

bool is_lead_byte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool is_trail_byte(unsigned char b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

bool is_single_byte(unsigned char b)
{
    return b < 0x80 || (b >= 0xA1 && b <= 0xDF);
}

// The first byte that is not part of a code page 932 character.
size_t first_bad_byte(const std::string& s)
{
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char b = s[i];
        if (is_lead_byte(b) && i + 1 < s.size() && is_trail_byte(s[i + 1]))
            i++;
        else if (!is_single_byte(b))
            return i;
    }
    return std::string::npos;
}

// Valid UTF-8 with at least one multibyte character: no dictionary in code
// page 932 with Japanese in it passes this.
bool looks_like_utf8(const std::string& s)
{
    bool multibyte = false;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = s[i];
        size_t more;
        if (b < 0x80)
            more = 0;
        else if (b >= 0xC2 && b <= 0xDF)
            more = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            more = 2;
        else if (b >= 0xF0 && b <= 0xF4)
            more = 3;
        else
            return false;
        if (i + more >= s.size() && more > 0)
            return false;
        for (size_t k = 1; k <= more; k++)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        multibyte |= more > 0;
        i += more + 1;
    }
    return multibyte;
}

std::string without_line_feed(const std::string& piece)
{
    return !piece.empty() && piece.back() == '\n' ? piece.substr(0, piece.size() - 1) : piece;
}

// Reads the file with the program's own loader, one line at a time, and
// notes where each entry came from and where the loader would stop.
void read_dictionary(Check& ck, TextFile& file)
{
    int line = 1;
    size_t physical = 0;
    std::string piece;
    while (text_read_line(file, piece)) {
        ck.bytes += piece;
        ck.last_line = line;
        bool ends = piece.back() == '\n';
        physical += piece.size() - ends;
        LineKind kind = line_kind(piece);
        int section = ck.loader.section;
        LoadError error = load_line(ck.loader, ck.table, piece);
        if (kind == LINE_MARKER && ck.loader.section <= word_classes)
            ck.labels[ck.loader.section - 1] = without_line_feed(piece).substr(1);
        if (kind == LINE_ENTRY && section == 0)
            ck.title = {ck.table.title, without_line_feed(piece), line};
        if (kind == LINE_ENTRY && section >= 1 && section <= word_classes)
            ck.entries[section - 1].push_back({ck.table.words[section - 1].back(), without_line_feed(piece), line});
        switch (error) {
        case LOAD_OK:
            break;
        case LOAD_EMPTY_CLASS:
            report(ck, line, true, format_text(chk_empty_class, class_name(ck, section - 1).c_str()));
            break;
        case LOAD_TOO_MANY_WORDS:
            report(ck, line, true, format_text(chk_too_many, class_name(ck, section - 1).c_str()));
            break;
        case LOAD_AFTER_LAST_CLASS:
            report(ck, line, true, chk_after_last);
            break;
        case LOAD_OUT_OF_MEMORY:
            report(ck, line, true, chk_out_of_memory);
            break;
        }
        if (ends) {
            if (physical > line_piece)
                report(ck, line, false, format_text(chk_long_line, physical));
            physical = 0;
            line++;
        }
    }
    if (physical > line_piece)
        report(ck, line, false, format_text(chk_long_line, physical));
    if (file.failed)
        report(ck, 0, true, chk_not_read);

    // The section the end of the file closes is not tested while loading.
    int sections = ck.loader.section;
    if (sections < word_classes)
        report(ck, ck.last_line, true, format_text(chk_missing_classes, sections));
    else if (sections == word_classes && ck.table.words[word_classes - 1].empty())
        report(ck, ck.last_line, true, format_text(chk_last_class_empty, class_name(ck, word_classes - 1).c_str()));
}

void check_bytes(Check& ck, const Entry& entry)
{
    size_t nul = entry.line_text.find('\0');
    if (nul != std::string::npos)
        report(ck, entry.line, false, format_text(chk_nul_byte, static_cast<int>(nul + 1)));
    size_t bad = first_bad_byte(entry.text);
    if (bad != std::string::npos)
        report(ck, entry.line, false,
               format_text(chk_bad_byte, static_cast<int>(bad + 1), static_cast<unsigned char>(entry.text[bad])));
}

void check_entries(Check& ck, bool utf8)
{
    if (utf8)
        report(ck, 0, false, format_text(chk_utf8, ck.path.c_str()));
    if (ck.title.line > 0) {
        if (!utf8)
            check_bytes(ck, ck.title);
        if (ck.title.text.size() > title_width)
            report(ck, ck.title.line, false, format_text(chk_long_title, ck.title.text.size()));
    }
    for (int c = 0; c < word_classes; c++) {
        std::map<std::string, int> first_line;
        for (const Entry& e : ck.entries[c]) {
            if (!utf8)
                check_bytes(ck, e);
            auto [at, fresh] = first_line.emplace(e.text, e.line);
            if (!fresh)
                report(ck, e.line, false, format_text(chk_duplicate, e.text.c_str(), at->second));
        }
    }
}

// A template's placeholders, each with the literal runs of the template
// before it: a word found in one of them is in the line when it is drawn.
struct Position {
    const Placeholder* placeholder;
    std::vector<std::string> runs_before;
};

std::vector<Position> positions_in(const std::string& text)
{
    std::vector<Position> positions;
    std::vector<std::string> runs(1);
    for (char b : text) {
        const Placeholder* p = placeholder_for(b);
        if (!p) {
            runs.back() += b;
            continue;
        }
        positions.push_back({p, runs});
        runs.emplace_back();
    }
    return positions;
}

bool in_runs(const std::vector<std::string>& runs, const std::string& word)
{
    for (const std::string& run : runs)
        if (memmem(run.data(), run.size(), word.data(), word.size()))
            return true;
    return false;
}

void check_template(Check& ck, const Entry& t, int index, bool utf8)
{
    if (!utf8) {
        for (size_t i = 0; i + 1 < t.text.size(); i++) {
            if (!is_lead_byte(t.text[i]) || !is_trail_byte(t.text[i + 1]))
                continue;
            if (placeholder_for(t.text[i + 1]))
                report(ck, t.line, false, format_text(chk_hidden_placeholder, t.text.substr(i, 2).c_str(), t.text[i + 1]));
            i++;
        }
    }

    std::vector<Position> positions = positions_in(t.text);
    int needed[word_classes] = {};
    for (const Position& p : positions)
        needed[p.placeholder->main_class]++;
    for (int c = 0; c < word_classes; c++) {
        bool drawn_here = needed[c] > 0;
        for (const Position& p : positions)
            drawn_here |= p.placeholder->optional_class == c;
        if (!drawn_here)
            continue;
        std::set<std::string> distinct;
        for (const Entry& e : ck.entries[c]) {
            if (e.text.empty() || !distinct.insert(e.text).second)
                continue;
            bool chosen_somewhere = false;
            for (const Position& p : positions)
                if (p.placeholder->main_class == c || p.placeholder->optional_class == c)
                    chosen_somewhere |= !in_runs(p.runs_before, e.text);
            if (!chosen_somewhere)
                report(ck, t.line, false,
                       format_text(chk_never_chosen, class_name(ck, c).c_str(), e.text.c_str(), e.line));
        }
        if (static_cast<size_t>(needed[c]) > distinct.size())
            report(ck, t.line, false, format_text(chk_too_few_words, class_name(ck, c).c_str(), needed[c], distinct.size()));
    }

    int templates = static_cast<int>(ck.entries[template_class].size());
    if (index < templates - 1 || templates == 1) {
        size_t shortest = shortest_expansion(index, true);
        if (shortest > maxim_limit)
            report(ck, t.line, false, format_text(chk_never_fits, shortest, maxim_limit));
    }
    if (index == templates - 1) {
        size_t shortest = shortest_expansion(index, false);
        if (shortest > attribution_limit)
            report(ck, t.line, false, format_text(chk_never_fits, shortest, attribution_limit));
    }
}

// The share of first builds that fit, from the program's own generator.
void first_try_fits(double& maxims, double& attributions)
{
    int templates = static_cast<int>(word_table.words[template_class].size());
    int maxim_fits = 0, attribution_fits = 0;
    std::string line;
    for (int i = 0; i < samples; i++) {
        seed_random(static_cast<uint16_t>(i * 16 + 1));
        line.clear();
        expand_template(line, random_index(templates - 1));
        line += random_word(ENDING);
        maxim_fits += line.size() <= maxim_limit;
        line.clear();
        expand_template(line, templates - 1);
        attribution_fits += line.size() <= attribution_limit;
    }
    maxims = 100.0 * maxim_fits / samples;
    attributions = 100.0 * attribution_fits / samples;
}

void print(const Check& ck)
{
    std::vector<Diagnostic> sorted = ck.diagnostics;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
    int errors = 0, warnings = 0;
    for (const Diagnostic& d : sorted) {
        (d.error ? errors : warnings)++;
        if (d.line == 0)
            console_write(format_text(d.error ? chk_file_error : chk_file_warning, ck.path.c_str(), d.text.c_str()));
        else
            console_write(format_text(d.error ? chk_error : chk_warning, ck.path.c_str(), d.line, d.text.c_str()));
    }
    console_write(format_text(chk_summary_title, ck.path.c_str(), ck.table.title.c_str()));
    for (int c = 0; c < word_classes; c++)
        console_write(format_text(chk_summary_class, class_name(ck, c).c_str(), ck.entries[c].size()));
    size_t templates = ck.entries[template_class].size();
    if (templates > 0)
        console_write(format_text(chk_summary_templates, templates - 1));
    if (errors == 0) {
        double maxims, attributions;
        first_try_fits(maxims, attributions);
        console_write(format_text(chk_summary_fit, maxims, attributions));
    }
    console_write(format_text(chk_summary_counts, ck.path.c_str(), errors, warnings));
}

}  // namespace

CheckResult check_dictionary(const std::string& path)
{
    Check ck;
    ck.path = path;
    TextFile file;
    if (!text_open_read(file, path)) {
        console_write(format_text(chk_file_error, path.c_str(), chk_not_opened));
        return CHECK_ERRORS;
    }
    read_dictionary(ck, file);
    text_close(file);

    bool utf8 = looks_like_utf8(ck.bytes);
    check_entries(ck, utf8);
    bool complete = true;
    for (const std::vector<std::string>& entries : ck.table.words)
        complete &= !entries.empty();
    settings = Settings{};
    word_table = ck.table;
    if (complete) {
        const std::vector<Entry>& templates = ck.entries[template_class];
        for (size_t t = 0; t < templates.size(); t++)
            check_template(ck, templates[t], static_cast<int>(t), utf8);
    }
    print(ck);

    bool errors = false, warnings = false;
    for (const Diagnostic& d : ck.diagnostics)
        (d.error ? errors : warnings) = true;
    return errors ? CHECK_ERRORS : warnings ? CHECK_WARNINGS : CHECK_CLEAN;
}
