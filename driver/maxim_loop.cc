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

void run_maxim_loop()
{
    std::string maxim_line;
    std::string attribution_line;
    if (settings.endless)
        keyboard_open(0);
    for (;;) {
        compose_maxim(maxim_line, attribution_line);
        if (settings.record_target != TARGET_NONE && !settings.record_on_a)
            record_maxim(maxim_line, attribution_line);
        if (!settings.endless)
            break;
        set_colour(PROMPT_COLOUR);
        console_write(msg_press_a_key);
        int key = keyboard_read();
        // Output nobody can read ends the run; so does the end of the keys.
        if (!console_ok())
            end_program(1, "");
        if (key < 0)
            break;
        if (key == 'a' && settings.record_on_a) {
            set_colour(CONFIRMATION_COLOUR);
            console_write(msg_kept);
            record_maxim(maxim_line, attribution_line);
        }
        if (key == 'q' || (key == ESC && !keyboard_waiting()))
            break;
    }
    if (settings.endless) {
        keyboard_close();
        set_colour(CONFIRMATION_COLOUR);
        console_write(msg_goodbye);
    }
    set_colour(LAST_COLOUR);
}
