#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/cp932_tables.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

constexpr char32_t replacement = 0xFFFD;
const char geta[] = "\x81\xAC";   // 〓, for what code page 932 lacks

// How many bytes of a word loaded from memory come before the first whose
// high bit is set, given the word's high bits.
size_t ascii_before(uint64_t high)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<size_t>(__builtin_ctzll(high)) / 8;
#else
    return static_cast<size_t>(__builtin_clzll(high)) / 8;
#endif
}

// Stores the UTF-8 of u at o, with room for four bytes there, and returns
// where it ends.  Inlined, as it is done for nearly every character.
inline __attribute__((always_inline)) char* store_utf8(char* o, char32_t u)
{
    if (u >= 0x800) {
        uint32_t b0 = 0xE0 | u >> 12, b1 = 0x80 | (u >> 6 & 0x3F), b2 = 0x80 | (u & 0x3F);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        uint32_t v = b0 | b1 << 8 | b2 << 16;
#else
        uint32_t v = b0 << 24 | b1 << 16 | b2 << 8;
#endif
        std::memcpy(o, &v, 4);
        return o + 3;
    }
    if (u >= 0x80) {
        o[0] = static_cast<char>(0xC0 | u >> 6);
        o[1] = static_cast<char>(0x80 | (u & 0x3F));
        return o + 2;
    }
    o[0] = static_cast<char>(u);
    return o + 1;
}

// The length of the UTF-8 sequence at s[i] and its code point, or 0 when
// it is not well formed (overlong forms and surrogates included).  Inlined,
// and three bytes first, for what the common paths leave to it.
inline __attribute__((always_inline)) size_t utf8_sequence(std::string_view s, size_t i, char32_t& u)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    size_t left = s.size() - i;
    char32_t b = p[0];
    if (b < 0x80) {
        u = b;
        return 1;
    }
    auto follows = [p](size_t k) { return (p[k] & 0xC0) == 0x80; };
    if (b - 0xE0 < 0x10) {
        if (left < 3)
            return 0;
        // Both trail bytes tested at once.
        uint32_t v = b << 16 | uint32_t{p[1]} << 8 | p[2];
        if ((v & 0xC0C0) != 0x8080)
            return 0;
        u = (v >> 4 & 0xF000) | (v >> 2 & 0x0FC0) | (v & 0x3F);
        return u >= 0x800 && u - 0xD800 >= 0x800 ? 3 : 0;
    }
    if (b - 0xC2 < 0x1E) {
        if (left < 2 || !follows(1))
            return 0;
        u = (b & 0x1F) << 6 | (p[1] & 0x3Fu);
        return 2;
    }
    if (b - 0xF0 < 5) {
        if (left < 4 || !follows(1) || !follows(2) || !follows(3))
            return 0;
        u = (b & 0x07) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
        return u >= 0x10000 && u <= 0x10FFFF ? 4 : 0;
    }
    return 0;
}

// Whether p starts a well-formed three-byte sequence led by E1 to EC, EE or
// EF: every kana and kanji, checked without decoding.  The other two lead
// bytes, whose second byte has a narrower range, are left to
// utf8_sequence.
inline bool is_common_three_bytes(const unsigned char* p)
{
    unsigned b = p[0];
    return b - 0xE1u < 0xFu && b != 0xED && ((p[1] | unsigned{p[2]} << 8) & 0xC0C0u) == 0x8080u;
}

// Stores a code page 932 code of one or two bytes at o, and returns where
// it ends.
inline char* store_code(char* o, uint16_t code)
{
    if (code > 0xFF)
        *o++ = static_cast<char>(code >> 8);
    *o++ = static_cast<char>(code & 0xFF);
    return o;
}

// The code page 932 code of a code point above U+007F, 0 when it has none.
inline uint16_t code_of_bmp(char32_t u)
{
    return cp932_block_codes[cp932_code_block[u >> 8 & 0xFF]][u & 0xFF];
}

// The UTF-8 of every double-byte code, made once much has been converted
// (endless mode), by its two bytes less 0x8000: its three bytes as they are
// stored, then a zero byte; 0 for a code of another length or none, and for
// bytes that start no double-byte code, which are left to the codes' own
// table.  A run that shows one maxim never makes it, nor maps its 128 KB:
// allocated, not static, since a limit on the address space (ulimit -v)
// counts every page mapped.  Without the memory the conversion goes on
// without it.
struct Utf8OfCodes {
    bool made = false;
    size_t converted = 0;
    std::unique_ptr<uint32_t[]> of;
};
Utf8OfCodes utf8_of_codes;
constexpr size_t worth_making = 64 * 1024;

void count_converted(size_t n)
{
    Utf8OfCodes& t = utf8_of_codes;
    t.converted += n;
    if (t.made || t.converted < worth_making)
        return;
    t.of.reset(new (std::nothrow) uint32_t[0x8000]());
    if (!t.of) {
        t.converted = 0;
        return;
    }
    for (int lead = 0x80; lead < 0x100; lead++) {
        if (!cp932_is_lead_byte(lead))
            continue;
        for (int trail = 0x40; trail < 0x100; trail++) {
            char32_t u = cp932_double[cp932_lead_index(static_cast<unsigned char>(lead))][trail - 0x40];
            char bytes[4] = {};
            if (u != cp932_none && u >= 0x800)
                store_utf8(bytes, u)[0] = 0;
            std::memcpy(&t.of[size_t(lead - 0x80) << 8 | size_t(trail)], bytes, 4);
        }
    }
    t.made = true;
}

}  // namespace

void put_utf8(std::string& out, char32_t u)
{
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | u >> 6);
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | u >> 12);
        out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | u >> 18);
        out += static_cast<char>(0x80 | (u >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

size_t cp932_to_utf8(std::string_view in, char* out, size_t& written)
{
    char* o = out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
    const unsigned char* end = p + in.size();
    size_t left_undecoded = 0;
    while (p < end) {
        unsigned b = *p;
        if (b < 0x80) {
            // ASCII is much of what goes through, colour escapes too: eight
            // bytes are stored at once, and as many kept as are ASCII.
            if (end - p >= 8) {
                uint64_t w;
                std::memcpy(&w, p, 8);
                std::memcpy(o, &w, 8);
                uint64_t high = w & 0x8080808080808080u;
                size_t n = high == 0 ? 8 : ascii_before(high);
                p += n;
                o += n;
            } else {
                *o++ = static_cast<char>(b);
                p++;
            }
            continue;
        }
        if (utf8_of_codes.made) {
            // Japanese comes in runs of double-byte characters.
            const uint32_t* of = utf8_of_codes.of.get();
            uint32_t v;
            for (const unsigned char* last = end - 1; p < last; p += 2) {
                unsigned code = unsigned{p[0]} << 8 | p[1];
                if (code < 0x8000 || (v = of[code - 0x8000]) == 0)
                    break;
                std::memcpy(o, &v, 4);
                o += 3;
            }
            if (p == end || *p < 0x80)
                continue;
            b = *p;
        }
        char32_t u;
        if (cp932_is_lead_byte(static_cast<int>(b))) {
            if (p + 1 == end) {
                left_undecoded = 1;
                break;
            }
            unsigned trail = p[1];
            int lead = cp932_lead_index(static_cast<unsigned char>(b));
            u = trail >= 0x40 ? cp932_double[lead][trail - 0x40] : cp932_none;
            if (u != cp932_none) {
                o = store_utf8(o, u);
                p += 2;
                continue;
            }
            // An undecodable pair: the trail byte is decoded afresh.
            u = replacement;
        } else {
            u = cp932_single[b];
            if (u == cp932_none)
                u = replacement;
        }
        o = store_utf8(o, u);
        p++;
    }
    written = static_cast<size_t>(o - out);
    count_converted(in.size());
    return left_undecoded;
}

size_t cp932_to_utf8(std::string_view in, std::string& out)
{
    size_t start = out.size();
    out.resize(start + cp932_to_utf8_room(in.size()));
    size_t written;
    size_t left_undecoded = cp932_to_utf8(in, out.data() + start, written);
    out.resize(start + written);
    return left_undecoded;
}

bool is_utf8_text(std::string_view bytes, size_t* stray_bytes)
{
    const unsigned char* start = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* p = start;
    const unsigned char* end = p + bytes.size();
    size_t characters = 0, stray = 0;
    while (p < end) {
        if (*p < 0x80) {
            // Most of a dictionary's lines are ASCII in part, the line feeds too.
            uint64_t w;
            if (end - p >= 8 && (std::memcpy(&w, p, 8), (w & 0x8080808080808080u) == 0))
                p += 8;
            else
                p++;
            continue;
        }
        // Japanese comes in runs of three-byte characters.
        const unsigned char* run = p;
        while (end - p >= 3 && is_common_three_bytes(p))
            p += 3;
        characters += static_cast<size_t>(p - run) / 3;
        if (p == end || *p < 0x80)
            continue;
        char32_t u;
        size_t n = utf8_sequence(bytes, static_cast<size_t>(p - start), u);
        if (n > 0) {
            characters++;
            p += n;
            continue;
        }
        // Code page 932 is told at once: it has more stray bytes than the
        // rest could outweigh.
        stray++;
        p++;
        if (stray * 4 > characters + static_cast<size_t>(end - p) / 2)
            return false;
    }
    if (stray_bytes)
        *stray_bytes = stray;
    return characters > 0 && stray * 4 <= characters;
}

Utf8Reading read_as_utf8(std::string_view bytes)
{
    Utf8Reading reading;
    for (size_t i = 0; i < bytes.size();) {
        char32_t u;
        size_t n = utf8_sequence(bytes, i, u);
        if (n == 0) {
            if (reading.bad_bytes++ == 0)
                reading.first_bad = i;
            i++;
            continue;
        }
        reading.characters += n > 1;
        i += n;
    }
    return reading;
}

size_t cp932_character_length(std::string_view s, size_t i)
{
    unsigned char b = static_cast<unsigned char>(s[i]);
    uint16_t u = cp932_single[b];
    if (u != cp932_lead)
        return u == cp932_none ? 0 : 1;
    if (i + 1 == s.size())
        return 0;
    unsigned char trail = static_cast<unsigned char>(s[i + 1]);
    return trail >= 0x40 && cp932_double[cp932_lead_index(b)][trail - 0x40] != cp932_none ? 2 : 0;
}

namespace {

// Notes a character code page 932 lacks, or a stray byte: with the last
// note when it is the same on the same line, or when there are notes
// enough.
void note_lacking(std::vector<LackingCharacter>& lacking, size_t& on_line, int line, char32_t u, unsigned char stray)
{
    if (!lacking.empty()) {
        LackingCharacter& last = lacking.back();
        if (last.line != line)
            on_line = 0;
        if ((last.line == line && last.code_point == u && last.stray == stray) || on_line >= lacking_per_line ||
            lacking.size() >= lacking_noted) {
            last.count++;
            return;
        }
    }
    lacking.push_back({line, u, stray, 1});
    on_line++;
}

}  // namespace

size_t utf8_to_cp932(std::string_view utf8, char* out, std::vector<LackingCharacter>* lacking, int first_line,
                     bool note_characters)
{
    char* o = out;
    const unsigned char* start = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* p = start;
    const unsigned char* end = p + utf8.size();
    // Lines are counted only for what code page 932 lacks, up to it, in
    // what is written: out may have overwritten what was read.  Line feeds
    // are written as they are read, and no code page 932 code holds one.
    int line = first_line;
    const char* counted = out;
    size_t on_line = 0;
    auto note = [&](char32_t u, unsigned char stray) {
        line += static_cast<int>(std::count(counted, static_cast<const char*>(o), '\n'));
        counted = o;
        note_lacking(*lacking, on_line, line, u, stray);
    };
    while (p < end) {
        if (*p < 0x80) {
            // Eight at once only when all are ASCII: out may be the input's
            // own bytes, behind it, and a wider store would overwrite bytes
            // not yet read.
            uint64_t w;
            if (end - p >= 8 && (std::memcpy(&w, p, 8), (w & 0x8080808080808080u) == 0)) {
                std::memcpy(o, &w, 8);
                o += 8;
                p += 8;
            } else {
                *o++ = static_cast<char>(*p++);
            }
            continue;
        }
        // The double-byte codes of kana and kanji, without utf8_sequence.
        uint16_t code;
        while (end - p >= 3 && is_common_three_bytes(p) &&
               (code = code_of_bmp(char32_t{p[0] & 0x0Fu} << 12 | char32_t{p[1] & 0x3Fu} << 6 | (p[2] & 0x3Fu))) > 0xFF) {
            o = store_code(o, code);
            p += 3;
        }
        if (p == end || *p < 0x80)
            continue;
        char32_t u;
        size_t n = utf8_sequence(utf8, static_cast<size_t>(p - start), u);
        if (n == 0) {
            // A stray byte in UTF-8 text.
            if (lacking)
                note(0, *p);
            std::memcpy(o, geta, 2);
            o += 2;
            p++;
            continue;
        }
        code = n == 4 ? 0 : code_of_bmp(u);   // the codes are all below U+10000
        if (code == 0) {
            if (lacking && note_characters)
                note(u, 0);
            std::memcpy(o, geta, 2);
            o += 2;
        } else {
            o = store_code(o, code);
        }
        p += n;
    }
    return static_cast<size_t>(o - out);
}

size_t utf8_byte_order_mark(std::string_view utf8)
{
    return utf8.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

std::string utf8_to_cp932(std::string_view utf8, std::vector<LackingCharacter>* lacking)
{
    utf8.remove_prefix(utf8_byte_order_mark(utf8));
    std::string out(2 * utf8.size(), '\0');   // room for a 〓 for every byte
    out.resize(utf8_to_cp932(utf8, out.data(), lacking));
    return out;
}
