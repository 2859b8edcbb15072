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
    settings.record_target = settings.record_mode == RECORD_NONE ? TARGET_NONE
                             : selected && !settings.endless     ? TARGET_TEMPORARY
                                                                 : TARGET_COLLECTION;
    settings.record_on_a = selected && settings.endless;
}

void reset_run()
{
    settings = Settings{};
    file_names.prefix = environment_value("ZETOENV");
    file_names.dictionary_name = default_dictionary_name;
    file_names.collection_name = make_path(default_collection_name);
}
