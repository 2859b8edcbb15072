#pragma once
// zeto91-check: reads a dictionary with the program's own loader and tells
// its author, with file and line, what will go wrong or surprise them.

#include <cstdint>
#include <string>

#include "generator/generator.h"

enum CheckResult {
    CHECK_CLEAN = 0,
    CHECK_ERRORS = 1,     // the program would refuse the dictionary
    CHECK_WARNINGS = 2,   // it would load, but not as its author expects
    CHECK_USAGE = 64,     // the command line is not the checker's (as EX_USAGE)
};

// What to compose after the check, as zeto91 composes: maxims from a seed,
// from every maxim template or one, under the program's options.
struct Preview {
    int maxims = 0;           // none: no preview
    uint16_t seed = 0;
    int template_line = 0;    // the line of the one template to compose from; 0 for all
    ComposeOptions options;
};

// Checks one dictionary, printing its diagnostics and summary on the
// console, and the preview after them when one is asked for and the
// dictionary has no errors.
CheckResult check_dictionary(const std::string& path, const Preview* preview = nullptr);
