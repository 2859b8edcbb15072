/*
 * Holds the run's settings and file names as globals the driver shares. reset_run gives them
 * defaults and environment values; resolve_recording derives the recording target from the mode
 * and the endless flag, so both must be final before it runs.
 */
#include "driver/driver.h"
#include "driver/driver_internal.h"

#include "platform/platform.h"

Settings settings;
FileNames file_names;

const char installed_data_dir[] = ZETO91_DATA_DIR;

std::string make_path(const std::string& name)
{
    return file_names.prefix + name;
}

void resolve_recording()
{
    bool selected = settings.record_mode == RECORD_SELECTED;
    // Only a selected recording outside endless mode goes to the temporary target.
    settings.record_target = settings.record_mode == RECORD_NONE ? TARGET_NONE
                             : selected && !settings.endless     ? TARGET_TEMPORARY
                                                                 : TARGET_COLLECTION;
    settings.record_on_a = selected && settings.endless;
}

namespace {

// A shorter wait for locks, for tests: whole milliseconds up to the
// users' two seconds; anything else leaves it at that.
long lock_wait_from(const std::string& value)
{
    long ms = 0;
    for (char c : value) {
        // Testing ms before it grows keeps it below 20010, so no digit string overflows: "99999"
        // returns at its fifth digit.
        if (c < '0' || c > '9' || ms > 2000)
            return 2000;
        ms = ms * 10 + (c - '0');
    }
    // The loop never tests the last digit's result, so "2001" is caught here.
    return value.empty() || ms > 2000 ? 2000 : ms;
}

}  // namespace

CollectionRun collection_run()
{
    return {file_names.prefix, file_names.collection_name, settings.collection_named, settings.lock_wait_ms};
}

void reset_run()
{
    settings = Settings{};
    settings.lock_wait_ms = lock_wait_from(environment_value("ZETO91_LOCK_WAIT_MS"));
    file_names.prefix = environment_value("ZETOENV");
    file_names.dictionary_name = default_dictionary_name;
    // make_path reads the prefix, which must be set by now.
    file_names.collection_name = make_path(default_collection_name);
}
