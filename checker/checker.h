#pragma once
// zeto91-check: reads a dictionary with the program's own loader and tells
// its author, with file and line, what will go wrong or surprise them.

#include <string>

enum CheckResult {
    CHECK_CLEAN = 0,
    CHECK_ERRORS = 1,     // the program would refuse the dictionary
    CHECK_WARNINGS = 2,   // it would load, but not as its author expects
    CHECK_USAGE = 64,     // the command line is not the checker's (as EX_USAGE)
};

// Checks one dictionary, printing its diagnostics and summary on the console.
CheckResult check_dictionary(const std::string& path);
