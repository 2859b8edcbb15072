/*
 * Prepares the process, then returns what run_program makes of the arguments.
 */
#include <string>
#include <vector>

#include "driver/driver_internal.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    prepare_process();
    return run_program(std::vector<std::string>(argv + 1, argv + argc));
}
