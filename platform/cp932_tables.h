#pragma once
// Code page 932 and Unicode, as tables that the build makes from its own
// iconv (cp932_convert tables): nothing is loaded at run time.

#include <cstddef>
#include <cstdint>

constexpr uint16_t cp932_none = 0xFFFF;   // no character
constexpr uint16_t cp932_lead = 0xFFFE;   // the first byte of a double-byte code
constexpr int cp932_leads = 60;           // 0x81 to 0x9F and 0xE0 to 0xFC

// A code point below U+10000 and its code: one byte, or lead << 8 | trail.
struct Cp932Code {
    uint16_t unicode;
    uint16_t code;
};

// The code point of each single byte, or cp932_lead, or cp932_none.
extern const uint16_t cp932_single[256];
// The code point of each double-byte code, by lead and trail byte - 0x40.
extern const uint16_t cp932_double[cp932_leads][192];
// What each code point above U+007F becomes, by code point.
extern const Cp932Code cp932_codes[];
extern const size_t cp932_code_count;

// The lead bytes, which the tables mark, and their index in cp932_double.
inline bool cp932_is_lead_byte(int b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

inline int cp932_lead_index(unsigned char b)
{
    return b <= 0x9F ? b - 0x81 : b - 0xE0 + 31;
}
