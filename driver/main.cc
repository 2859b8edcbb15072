#include <string>
#include <vector>

#include "driver/driver_internal.h"

int main(int argc, char** argv)
{
    return run_program(std::vector<std::string>(argv + 1, argv + argc));
}
