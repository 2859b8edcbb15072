#include <gtest/gtest.h>

#include "base/format_text.h"

namespace {

using format_check::conversions_match;

// A format that does not match its arguments must be refused when it is
// defined; these are checked by the compiler.
static_assert(conversions_match("%s:%d: %s\n", "sds"));
static_assert(conversions_match("100%% 0x%02X %zu %.1f%% %c %3.2f", "uzfdf"));
static_assert(conversions_match("no conversions", ""));
static_assert(!conversions_match("%d", "s"), "an int is no string");
static_assert(!conversions_match("%s %s", "s"), "an argument too few");
static_assert(!conversions_match("%s", "ss"), "an argument too many");
static_assert(!conversions_match("%zu", "d"), "a size_t is no int");
static_assert(!conversions_match("%ld", "d"), "a length printf takes but the formats do not");
static_assert(!conversions_match("%n", "d"), "no writing through a format");

constexpr Format<const char*, int, size_t> sample{"%s line %d, %zu bytes"};

TEST(FormatText, FormatsItsArguments)
{
    EXPECT_EQ(format_text(sample, "x.dic", 12, size_t(300)), "x.dic line 12, 300 bytes");
    std::string long_text(5000, 'a');
    EXPECT_EQ(format_text(Format<const char*>{"<%s>"}, long_text.c_str()), "<" + long_text + ">");
}

}  // namespace
