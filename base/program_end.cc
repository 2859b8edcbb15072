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
