/*
 * Carries one run from its arguments to its exit status. A normal end, a ProgramEnd and a
 * bad_alloc all reach the same closing steps, where a failure sets the status to 1.
 */
#include <new>

#include "base/program_end.h"
#include "collection/collection.h"
#include "dictionary/dictionary.h"
#include "driver/driver.h"
#include "driver/driver_internal.h"
#include "generator/generator.h"
#include "messages/messages.h"
#include "platform/platform.h"

int run_program(const std::vector<std::string>& arguments)
{
    console_open(1);
    int status = 0;
    // Declared outside the try so that close_dictionary can still reach it after an exception.
    DictionaryFile dictionary;
    WordTable table;
    try {
        reset_run();
        // Append mode ends by returning: an exception costs a run kilobytes
        // of stack.
        if (read_options(arguments, dictionary)) {
            load_dictionary(dictionary, table);
            Random random;
            seed_random(random, seed_of_this_run());
            if (!run_maxim_loop(table, random))
                status = 1;
        }
    } catch (const ProgramEnd& end) {
        console_write(end.message);
        status = end.status;
    } catch (const std::bad_alloc&) {
        console_write(msg_out_of_memory_elsewhere);
        status = 1;
    }
    keyboard_close();
    close_dictionary(dictionary);
    if (!close_recording())
        status = 1;
    // Closed after the handlers have written their messages; failure here makes even a status of 0
    // into 1.
    if (!console_close())
        status = 1;
    return status;
}
