#include <algorithm>
#include <cstring>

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
// it is not well formed (overlong forms and surrogates included).
size_t utf8_sequence(std::string_view s, size_t i, char32_t& u)
{
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n;
    if (b < 0x80) {
        u = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        u = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        u = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        u = b & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; k++) {
        unsigned char c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        u = u << 6 | (c & 0x3F);
    }
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (u < least[n] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
        return 0;
    return n;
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
        char32_t u;
        if (cp932_is_lead_byte(static_cast<int>(b))) {
            if (p + 1 == end) {
                left_undecoded = 1;
                break;
            }
            unsigned trail = p[1];
            u = trail >= 0x40 ? cp932_double[cp932_lead_index(static_cast<unsigned char>(b))][trail - 0x40]
                              : cp932_none;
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

bool is_utf8_text(std::string_view bytes)
{
    bool non_ascii = false;
    for (size_t i = 0; i < bytes.size();) {
        char32_t u;
        size_t n = utf8_sequence(bytes, i, u);
        if (n == 0)
            return false;
        non_ascii |= n > 1;
        i += n;
    }
    return non_ascii;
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

std::string utf8_to_cp932(std::string_view utf8, std::vector<LackingCharacter>* lacking)
{
    std::string out;
    out.reserve(utf8.size());
    int line = 1;
    size_t i = 0;
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    while (i < utf8.size()) {
        char32_t u;
        size_t n = utf8_sequence(utf8, i, u);
        if (n == 0) {
            // Not UTF-8 after all: the byte as it is.
            out += utf8[i++];
            continue;
        }
        i += n;
        if (u < 0x80) {
            line += u == '\n';
            out += static_cast<char>(u);
            continue;
        }
        const Cp932Code* end = cp932_codes + cp932_code_count;
        const Cp932Code* at = std::lower_bound(cp932_codes, end, u,
                                               [](const Cp932Code& c, char32_t v) { return c.unicode < v; });
        if (at == end || at->unicode != u) {
            out += geta;
            if (lacking)
                lacking->push_back({line, u});
        } else if (at->code > 0xFF) {
            out += static_cast<char>(at->code >> 8);
            out += static_cast<char>(at->code & 0xFF);
        } else {
            out += static_cast<char>(at->code);
        }
    }
    return out;
}
