#pragma once
// The program's texts that take arguments, and their formatting.
//
// A format's text lives in messages/, compiled from another file than the
// code that formats it, so the compiler cannot check a printf call against
// it.  Instead every format is defined constexpr with the types of its
// arguments: defining it checks its conversions against them, and
// format_text takes exactly those types.  A text whose conversions do not
// match its declaration, or a call with other arguments, does not compile.

#include <cstddef>
#include <string>
#include <type_traits>

namespace format_check {

// The kinds of argument printf takes: 's' a string, 'd' an int, 'u' an
// unsigned int, 'z' a size_t, 'f' a double.  Where size_t is an unsigned
// int, %zu and %u are the same kind.
template <class T>
constexpr char kind_of = std::is_same_v<T, const char*> ? 's'
                       : std::is_same_v<T, size_t>      ? 'z'
                       : std::is_same_v<T, int>         ? 'd'
                       : std::is_same_v<T, unsigned>    ? 'u'
                       : std::is_same_v<T, double>      ? 'f'
                                                        : 0;
constexpr char unsigned_kind = std::is_same_v<size_t, unsigned> ? 'z' : 'u';

// Reached only when a format is wrong; it is no constant expression, so the
// constexpr definition of that format does not compile.
inline void conversions_do_not_match_the_arguments() {}

// Checks that format's conversions take, in order, the kinds given.
constexpr bool conversions_match(const char* format, const char* kinds)
{
    for (const char* p = format; *p; p++) {
        if (*p != '%')
            continue;
        p++;
        if (*p == '%')
            continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
            p++;
        while ((*p >= '0' && *p <= '9') || *p == '.')
            p++;
        bool sized = *p == 'z';
        if (sized)
            p++;
        char kind = 0;
        switch (*p) {
        case 's': kind = sized ? 0 : 's'; break;
        case 'd': case 'i': case 'c': kind = sized ? 0 : 'd'; break;
        case 'u': case 'x': case 'X': case 'o': kind = sized ? 'z' : unsigned_kind; break;
        case 'f': case 'e': case 'g': kind = sized ? 0 : 'f'; break;
        default: break;
        }
        if (kind == 0 || *kinds != kind)
            return false;
        kinds++;
    }
    return *kinds == 0;
}

template <class T> struct same { using type = T; };

}  // namespace format_check

template <class... Args>
struct Format {
    const char* text;
    constexpr explicit Format(const char* format) : text(format)
    {
        static_assert(((format_check::kind_of<Args> != 0) && ...), "an argument printf does not take");
        constexpr char kinds[] = {format_check::kind_of<Args>..., 0};
        if (!format_check::conversions_match(format, kinds))
            format_check::conversions_do_not_match_the_arguments();
    }
};

// printf on a text whose conversions have been checked.
std::string format_checked(const char* checked_format, ...);

template <class... Args>
std::string format_text(const Format<Args...>& format, typename format_check::same<Args>::type... args)
{
    return format_checked(format.text, args...);
}
