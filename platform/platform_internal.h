#pragma once
// What the platform's own files share.

// Resets the terminal's colour at once, if the program set one; safe in a
// signal handler.
void console_reset_colour_now();

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// The conversions into strings, for the tests and the benchmarks.
// Appends the UTF-8 of code page 932 bytes; an undecodable byte becomes
// U+FFFD.  Returns 1 when the last byte is a lead byte left undecoded.
size_t cp932_to_utf8(std::string_view cp932, std::string& utf8);
// The code page 932 of a UTF-8 text, without its byte order mark; what code
// page 932 lacks, and every stray byte, becomes 〓, and is noted in lacking.
std::string utf8_to_cp932(std::string_view utf8, std::vector<LackingCharacter>* lacking);

// cp932_to_utf8 into a buffer of cp932_to_utf8_room bytes, which the UTF-8
// and eight more bytes may be stored over; written is the UTF-8's length.
size_t cp932_to_utf8(std::string_view cp932, char* utf8, size_t& written);
inline size_t cp932_to_utf8_room(size_t cp932_bytes)
{
    return 3 * cp932_bytes + 8;   // a byte becomes at most three
}

// Appends the UTF-8 of a code point.
void put_utf8(std::string& out, char32_t u);
