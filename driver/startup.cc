#include "dictionary/dictionary.h"
#include "driver/driver.h"
#include "driver/driver_internal.h"
#include "generator/generator.h"
#include "platform/platform.h"

namespace {

void start_up()
{
    open_dictionary(file_names.dictionary_name);
    load_dictionary();
    seed_random(clock_seconds16());
    run_maxim_loop();
}

}  // namespace

int run_program(const std::vector<std::string>& arguments)
{
    (void)arguments;
    console_open(1);
    int status = 0;
    try {
        reset_run();
        start_up();
    } catch (const ProgramEnd& end) {
        console_write(end.message);
        status = end.status;
    }
    close_dictionary();
    if (!console_close())
        status = 1;
    return status;
}
