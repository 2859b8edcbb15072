#include <cstdarg>
#include <cstdio>

#include "base/format_text.h"

// The format is no literal here, but its conversions were checked against
// the arguments where it was defined.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

std::string format_checked(const char* checked_format, ...)
{
    va_list args;
    va_start(args, checked_format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, checked_format, args);
    va_end(args);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(out.data(), out.size() + 1, checked_format, again);
    va_end(again);
    return out;
}
