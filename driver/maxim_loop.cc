#include <string>

#include "driver/driver.h"
#include "driver/driver_internal.h"
#include "generator/generator.h"

void run_maxim_loop()
{
    std::string maxim_line;
    std::string attribution_line;
    compose_maxim(maxim_line, attribution_line);
    set_colour(15);
}
