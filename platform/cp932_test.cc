// The tables made at build time against the iconv of the machine that runs
// the tests, for every code of code page 932 and every code point.

#include <algorithm>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/cp932_tables.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "tests/test_support.h"

namespace {

// What iconv makes of in, or "" when it cannot.
std::string by_iconv(const char* to, const char* from, const std::string& in)
{
    std::string out;
    return ::iconv_convert(to, from, in, out) ? out : "";
}

std::string utf8_of(char32_t u)
{
    std::string s;
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        s += static_cast<char>(0xC0 | u >> 6);
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | u >> 12);
        s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    }
    return s;
}

// Every byte that iconv decodes alone, and every pair after any other.
void check_every_code()
{
    int checked = 0;
    for (int lead = 0; lead < 256; lead++) {
        std::string single(1, static_cast<char>(lead));
        std::string expected = by_iconv("UTF-8", "CP932", single);
        if (!expected.empty()) {
            std::string got;
            EXPECT_EQ(cp932_to_utf8(single, got), 0u);
            EXPECT_EQ(got, expected) << std::hex << lead;
            EXPECT_EQ(cp932_character_length(single, 0), 1u) << std::hex << lead;
            checked++;
            continue;
        }
        EXPECT_EQ(cp932_character_length(single, 0), 0u) << std::hex << lead;
        for (int trail = 0x40; trail < 0x100; trail++) {
            std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            expected = by_iconv("UTF-8", "CP932", code);
            std::string got;
            cp932_to_utf8(code, got);
            if (!expected.empty()) {
                EXPECT_EQ(got, expected) << std::hex << lead << " " << trail;
                EXPECT_EQ(cp932_character_length(code, 0), 2u) << std::hex << lead << " " << trail;
                checked++;
            } else {
                // Undecodable: U+FFFD for the first byte, the second read afresh.
                EXPECT_EQ(got.substr(0, 3), "\xEF\xBF\xBD") << std::hex << lead << " " << trail;
                EXPECT_EQ(cp932_character_length(code, 0), 0u) << std::hex << lead << " " << trail;
            }
        }
    }
    EXPECT_GT(checked, 7000);
}

// First as a single maxim is converted, then as endless mode's output is,
// once enough has been converted for the table made for it.
TEST(Cp932, EveryCodeDecodesAsIconvDecodesIt)
{
    check_every_code();
    std::string bulk;
    cp932_to_utf8(std::string(64 << 10, ' '), bulk);
    SCOPED_TRACE("after 64 KiB");
    check_every_code();
}

// Each character converted alone, as the test above holds to iconv; a
// lead byte at the very end is left, and counted.
std::string by_characters(const std::string& text, size_t& left)
{
    std::string out;
    left = 0;
    for (size_t i = 0; i < text.size(); i++) {
        std::string one;
        if (cp932_is_lead_byte(static_cast<unsigned char>(text[i]))) {
            if (i + 1 == text.size()) {
                left = 1;
                break;
            }
            if (cp932_to_utf8(text.substr(i, 2), one) == 0 && one.substr(0, 3) != "\xEF\xBF\xBD") {
                out += one;
                i++;
            } else {
                out += "\xEF\xBF\xBD";
            }
            continue;
        }
        cp932_to_utf8(text.substr(i, 1), one);
        out += one;
    }
    return out;
}

// Random bytes mixed with runs of ASCII and of Japanese text, converted
// whole as the console does, from every alignment: the same as each
// character converted alone.
TEST(Cp932, LongTextsConvertAsTheirCharactersDo)
{
    uint32_t state = 12345;
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
    const std::string japanese = cp932("漢字かなカナ、。ｱｲ±Ω");
    std::string text;
    while (text.size() < (256 << 10)) {
        uint32_t kind = next() % 3;
        for (size_t run = next() % 40; run > 0; run--) {
            if (kind == 0)
                text += static_cast<char>(next());
            else if (kind == 1)
                text += static_cast<char>(next() % 0x80);
            else
                text += japanese.substr(next() % japanese.size(), 2);
        }
    }
    for (size_t from = 0; from < 8; from++) {
        std::string part = text.substr(from, text.size() - 2 * from);
        size_t left;
        std::string expected = "before" + by_characters(part, left);
        std::string got = "before";
        EXPECT_EQ(cp932_to_utf8(part, got), left) << from;
        size_t at = static_cast<size_t>(
            std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin());
        EXPECT_EQ(at, got.size()) << "converted from byte " << from << ": " << expected.size() << " "
                                  << (at < got.size() ? got.substr(at > 8 ? at - 8 : 0, 24) : "") << " against "
                                  << (at < expected.size() ? expected.substr(at > 8 ? at - 8 : 0, 24) : "");
    }
}

TEST(Cp932, EveryCodePointEncodesAsIconvEncodesIt)
{
    int mapped = 0;
    std::string all_utf8, all_expected;
    for (char32_t u = 0x80; u < 0x10000; u++) {
        if ((u >= 0xD800 && u < 0xE000) || u == 0xFEFF)
            continue;   // no characters; U+FEFF first is the byte order mark
        std::string utf8 = utf8_of(u);
        std::string expected = by_iconv("CP932", "UTF-8", utf8);
        all_utf8 += utf8;
        all_expected += expected.empty() ? "\x81\xAC" : expected;
        std::vector<LackingCharacter> lacking;
        std::string got = utf8_to_cp932(utf8, &lacking);
        if (expected.empty()) {
            EXPECT_EQ(got, "\x81\xAC") << std::hex << u << ": 〓 for what code page 932 lacks";
            ASSERT_EQ(lacking.size(), 1u);
            EXPECT_EQ(lacking[0].code_point, u);
        } else {
            EXPECT_EQ(got, expected) << std::hex << u;
            mapped++;
        }
    }
    EXPECT_GT(mapped, 7000);
    // Whole, twice over, and in place as a dictionary is: codes found
    // before, and code points that share their low bits, are told apart.
    std::string twice = all_utf8 + all_utf8;
    twice.resize(utf8_to_cp932(twice, twice.data(), nullptr));
    EXPECT_TRUE(twice == all_expected + all_expected);
    // Beyond the BMP too, with the line noted.
    std::vector<LackingCharacter> lacking;
    EXPECT_EQ(utf8_to_cp932("a\n\xF0\x9F\x90\x88", &lacking), "a\n\x81\xAC");
    ASSERT_EQ(lacking.size(), 1u);
    EXPECT_EQ(lacking[0].line, 2);
    EXPECT_EQ(lacking[0].code_point, U'\U0001F408');
    // In place, where what is written overwrites what was read: several on
    // lines of their own, after kanji and after runs of ASCII.
    const std::string cat = "\xE7\x8C\xAB";
    std::string text = cat + cat + cat + cat + "\n\n\xF0\x9F\x90\x88 twelve bytes\n\n" + cat + "\xE2\x82\xAC\n" + cat +
                       "\xF0\x9F\x90\x88\xF0\x9F\x90\x88";
    lacking.clear();
    text.resize(utf8_to_cp932(text, text.data(), &lacking));
    struct Note {
        int line;
        char32_t code_point;
        size_t count;
        bool operator==(const Note& o) const { return line == o.line && code_point == o.code_point && count == o.count; }
    };
    auto notes = [](const std::vector<LackingCharacter>& of) {
        std::vector<Note> got;
        for (const LackingCharacter& c : of)
            got.push_back({c.line, c.code_point ? c.code_point : 0x100 + c.stray, c.count});
        return got;
    };
    // The same character twice on a line: one note of two.
    EXPECT_TRUE(notes(lacking) ==
                (std::vector<Note>{{3, U'\U0001F408', 1}, {5, U'\u20AC', 1}, {6, U'\U0001F408', 2}}));

    // Stray bytes become 〓 too, each noted; past the notes a line is given,
    // the last counts the rest, and so past the notes of a text.
    lacking.clear();
    EXPECT_EQ(utf8_to_cp932("caf\xE9\n\xE7\x8C\n", &lacking), "caf\x81\xAC\n\x81\xAC\x81\xAC\n");
    EXPECT_TRUE(notes(lacking) == (std::vector<Note>{{1, 0x1E9, 1}, {2, 0x1E7, 1}, {2, 0x18C, 1}}));
    std::string many;
    for (size_t i = 0; i < lacking_per_line + 5; i++)
        many += i % 2 ? "\xC3\xA9" : "\xF0\x9F\x90\x88";   // é and 🐈 by turns
    lacking.clear();
    utf8_to_cp932(many + "\n\xF0\x9F\x90\x88", &lacking);
    ASSERT_EQ(lacking.size(), lacking_per_line + 1);
    EXPECT_EQ(lacking[lacking_per_line - 1].count, 6u);
    EXPECT_TRUE(notes({lacking.back()}) == (std::vector<Note>{{2, U'\U0001F408', 1}}));
    lacking.clear();
    std::string lines;
    for (size_t i = 0; i < lacking_noted + 10; i++)
        lines += "\xF0\x9F\x90\x88\n";
    utf8_to_cp932(lines, &lacking);
    ASSERT_EQ(lacking.size(), lacking_noted);
    EXPECT_EQ(lacking.back().count, 11u);
}

TEST(Cp932, Utf8IsToldFromCodePage932)
{
    struct Row {
        const char* what;
        std::string bytes;
        bool utf8;
    };
    for (const Row& row : {
             Row{"ASCII alone", "abc\n", false},
             Row{"UTF-8 Japanese", "\xE7\x8C\xAB\n", true},
             Row{"a byte order mark", "\xEF\xBB\xBF" "abc", true},
             Row{"code page 932 Japanese", "\x94\x4C\r\n", false},
             Row{"an overlong form", "\xC0\xAF", false},
             Row{"a surrogate", "\xED\xA0\x80", false},
             Row{"cut at the end", "\xE7\x8C", false},
             // One stray byte is outweighed by four characters, not three.
             Row{"a stray byte among four characters", "\xE7\x8C\xAB\xE7\x8C\xAB\xE9\xC3\xA9\xC3\xA9", true},
             Row{"a stray byte among three", "\xE7\x8C\xAB\xE9\xC3\xA9\xC3\xA9", false},
             Row{"code page 932 that reads as two characters", "\x82\xC9\x82\xCC\x82\xCD\x82", false},
         })
        EXPECT_EQ(is_utf8_text(row.bytes), row.utf8) << row.what;

    // Within runs of kana and kanji, which are checked on a path of their
    // own: the sequence at every place in the run, its bytes counted.
    struct Stray {
        const char* what;
        std::string bytes;
        size_t stray;
    };
    for (const Stray& row : {
             Stray{"an overlong form", "\xE0\x80\xAF", 3},
             Stray{"a surrogate", "\xED\xA0\x80", 3},
             Stray{"a trail byte missing", "\xE7\x8C" "a", 2},
             Stray{"a lone trail byte", "\x8C", 1},
             Stray{"code page 932", "\x94\x4C", 1},
             Stray{"U+0800, led by E0", "\xE0\xA0\x80", 0},
             Stray{"U+D7FF, led by ED", "\xED\x9F\xBF", 0},
             Stray{"a two-byte character", "\xC3\xA9", 0},
         }) {
        const std::string cat = "\xE7\x8C\xAB";
        for (int before = 0; before < 4; before++) {
            std::string run;
            for (int i = 0; i < before; i++)
                run += cat;
            run += row.bytes;
            for (int i = 0; i < 12; i++)
                run += cat;
            size_t stray = 99;
            EXPECT_TRUE(is_utf8_text(run + "\n", &stray)) << row.what << " after " << before;
            EXPECT_EQ(stray, row.stray) << row.what << " after " << before;
        }
    }
}

// The rule, on real text: code page 932 of every kind is told from UTF-8
// with one, ten or a hundred stray bytes.
TEST(Cp932, TextWithStrayBytesIsUtf8AndCodePage932IsNot)
{
    std::string japanese;
    for (int i = 0; i < 40; i++)
        japanese += "格言は、ぢっと見ると、にのはまでもみんなカタカナのヅラです。ｱｲｳｴｵ\n";
    std::string hiragana;   // of all kana the most like UTF-8 in code page 932
    for (char32_t u = 0x3041; u < 0x3094; u++)
        put_utf8(hiragana, u);
    for (const std::string& utf8 : {japanese, hiragana + "\n" + hiragana}) {
        std::string sjis;
        ASSERT_TRUE(iconv_convert("CP932", "UTF-8", utf8, sjis));
        EXPECT_FALSE(is_utf8_text(sjis));
        EXPECT_FALSE(is_utf8_text(sjis + utf8));
        EXPECT_TRUE(is_utf8_text(utf8));
    }
    for (size_t strays : {size_t{1}, size_t{10}, size_t{100}}) {
        std::string text;
        for (size_t line = 0; line < 40; line++) {
            for (size_t i = line; i < strays; i += 40)
                text += i % 2 ? "caf\xE9 " : "\x94\x4C ";   // Latin-1, and a character of code page 932
            text += japanese.substr(0, japanese.find('\n') + 1);
        }
        size_t stray = 0;
        EXPECT_TRUE(is_utf8_text(text, &stray)) << strays;
        EXPECT_EQ(stray, strays);
    }
}

TEST(Cp932, ReadingAsUtf8FindsTheFirstBadByte)
{
    struct Row {
        const char* what;
        std::string bytes;
        size_t characters, bad_bytes, first_bad;
    };
    constexpr size_t none = std::string_view::npos;
    for (const Row& row : {
             Row{"UTF-8 throughout", "\xE7\x8C\xAB\n\xE7\x8A\xAC\n", 2, 0, none},
             Row{"one Latin-1 byte after UTF-8", "\xE7\x8C\xAB\ncaf\xE9\n\xE7\x8A\xAC", 2, 1, 7},
             Row{"code page 932", "\x94\x4C\x8C\xA2", 0, 3, 0},
             Row{"a cut sequence, then ASCII", "ab\xE7\x8C" "c", 0, 2, 2},
         }) {
        Utf8Reading got = read_as_utf8(row.bytes);
        EXPECT_EQ(got.characters, row.characters) << row.what;
        EXPECT_EQ(got.bad_bytes, row.bad_bytes) << row.what;
        EXPECT_EQ(got.first_bad, row.first_bad) << row.what;
    }
}

}  // namespace
