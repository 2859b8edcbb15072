#pragma once
// What the platform's own files share.

// Resets the terminal's colour at once, if the program set one; safe in a
// signal handler.
void console_reset_colour_now();

#include <string>

// Appends the UTF-8 of a code point.
void put_utf8(std::string& out, char32_t u);
