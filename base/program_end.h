#pragma once
// Ending the program: every end, the normal one, the help, append mode and
// every error, goes through end_program.

#include <string>

// end_program throws this; the entry point prints the message, closes what
// is open and exits with the status.  Tests and fuzzers catch it instead.
struct ProgramEnd {
    int status;
    std::string message;
};

[[noreturn]] void end_program(int status, std::string message);
// The one helper for fatal errors: the message, and status 1.
[[noreturn]] void fail(std::string message);
