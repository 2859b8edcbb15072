#include <cstdlib>
#include <utility>

#include "base/program_end.h"

void end_program(int status, std::string message)
{
    throw ProgramEnd{status, std::move(message)};
}

void fail(std::string message)
{
    end_program(1, std::move(message));
}

// The C++ runtime's report of an exception nobody caught goes to standard
// error, which the program never writes, and it brings a demangler of 50 KB
// into every run: a fault that escapes ends the program plainly instead.
// (Every kilobyte mapped counts under a limit on memory such as ulimit -v.)
namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    std::abort();
}
}  // namespace __gnu_cxx
