#pragma once
// Code page 932 and Unicode, as tables that the build makes from its own
// iconv (cp932_convert tables): nothing is loaded at run time.

#include <cstddef>
#include <cstdint>

constexpr uint16_t cp932_none = 0xFFFF;   // no character
constexpr uint16_t cp932_lead = 0xFFFE;   // the first byte of a double-byte code
constexpr int cp932_leads = 60;           // 0x81 to 0x9F and 0xE0 to 0xFC

// The code point of each single byte, or cp932_lead, or cp932_none.
extern const uint16_t cp932_single[256];
// The code point of each double-byte code, by lead and trail byte - 0x40.
extern const uint16_t cp932_double[cp932_leads][192];
// What each code point above U+007F and below U+10000 becomes: one byte,
// or lead << 8 | trail, or 0 for none.  cp932_code_block[u >> 8] is the row
// of cp932_block_codes holding the codes of u's 256 code points; row 0 has
// none.
extern const uint8_t cp932_code_block[256];
extern const uint16_t cp932_block_codes[][256];

// The lead bytes, which the tables mark, and their index in cp932_double.
inline bool cp932_is_lead_byte(int b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

inline int cp932_lead_index(unsigned char b)
{
    return b <= 0x9F ? b - 0x81 : b - 0xE0 + 31;
}
