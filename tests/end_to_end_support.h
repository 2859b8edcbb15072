#pragma once
// What the end-to-end tests share: running the real binary, and a
// dictionary that makes the same maxim every time.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_support.h"

const std::string ESC = "\x1b";

// The binary as a user runs it; it never writes to standard error.
inline RunResult zeto(const std::vector<std::string>& args, const RunOptions& options)
{
    RunResult r = run_command(ZETO91_BINARY, args, options);
    EXPECT_EQ(r.err, "") << "nothing goes to standard error";
    return r;
}

// One word a class and templates without optional words, in UTF-8.
inline std::string fixed_dictionary_utf8()
{
    return dictionary_text("題名", {{"m"}, {"d"}, {"のだ。"}, {"夜に"}, {"J"}, {"q"}, {"r"}, {"猫はn眠る", "――n"}});
}

// The same in code page 932, as the program's dictionaries were written.
inline std::string fixed_dictionary()
{
    return cp932(fixed_dictionary_utf8());
}

// What fixed_dictionary shows, up to the final colour.
const std::string fixed_maxim = cp932("猫は夜に眠るのだ。");
const std::string fixed_attribution = cp932("――夜に");
const std::string fixed_screen = ESC + "[33m\n" + cp932("題名") + "\n\n" + ESC + "[36m  " + fixed_maxim + "\n\n" +
                                 ESC + "[35m                    " + fixed_attribution + "\n";
// Its record as it stands on disk.
const std::string fixed_record =
    fixed_maxim + "\r\n\r\n" + std::string(18, ' ') + fixed_attribution + "\r\n\r\n\r\n";
