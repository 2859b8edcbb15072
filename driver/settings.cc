#include "driver/driver.h"

#include "platform/platform.h"

Settings settings;
FileNames file_names;

std::string make_path(const std::string& name)
{
    return file_names.prefix + name;
}

void reset_run()
{
    settings = Settings{};
    file_names.prefix = environment_value("ZETOENV");
    file_names.dictionary_name = "ZETO91.DIC";
    file_names.collection_name = make_path("ZETO91.DAT");
}
