/*
 * Composes and shows maxims until the run is over: a single one normally, one a key in endless
 * mode. A maxim is recorded as soon as it is shown, or, with record_on_a, only once the a key is
 * pressed. The keyboard is opened before the first maxim and closed after the loop, so quitting
 * and the end of the keys share one way out.
 */
#include <string>

#include "base/program_end.h"
#include "collection/collection.h"
#include "driver/driver.h"
#include "driver/driver_internal.h"
#include "generator/generator.h"
#include "messages/messages.h"
#include "platform/platform.h"

namespace {

constexpr int ESC = 27;

}  // namespace

bool run_maxim_loop(const WordTable& table, Random& random)
{
    bool keys_read = true;
    ComposeOptions options{settings.one_line_limit, settings.frequency};
    Maxim maxim;
    if (settings.endless)
        keyboard_open(0);
    for (;;) {
        compose_maxim(table, options, random, maxim);
        show_maxim(table.title, maxim, settings.colour);
        if (settings.record_target != TARGET_NONE && !settings.record_on_a)
            record_maxim(maxim.line, maxim.attribution);
        if (!settings.endless)
            break;
        set_colour(PROMPT_COLOUR, settings.colour);
        console_write(msg_press_a_key);
        int key = keyboard_read();
        // Output nobody can read ends the run; so does the end of the keys,
        // and keys that cannot be read end it as a failure.
        if (!console_ok())
            end_program(1, "");
        if (key < 0) {
            keys_read = key == KEY_END;
            break;
        }
        if (key == 'a' && settings.record_on_a) {
            set_colour(CONFIRMATION_COLOUR, settings.colour);
            console_write(msg_kept);
            record_maxim(maxim.line, maxim.attribution);
        }
        // Arrow keys and the like send ESC with more bytes behind it; only an ESC with nothing
        // waiting quits.
        if (key == 'q' || (key == ESC && !keyboard_waiting()))
            break;
    }
    if (settings.endless) {
        keyboard_close();
        set_colour(CONFIRMATION_COLOUR, settings.colour);
        console_write(msg_goodbye);
    }
    set_colour(LAST_COLOUR, settings.colour);
    return keys_read;
}
