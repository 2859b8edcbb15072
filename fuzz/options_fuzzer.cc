// The option reader over arbitrary arguments: the input's NUL-separated
// fields are the directory prefix and then the arguments.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/program_end.h"
#include "driver/driver.h"
#include "driver/driver_internal.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\0')
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    setenv("ZETOENV", fields[0].c_str(), 1);
    reset_run();
    std::vector<std::string> arguments(fields.begin() + 1, fields.end());
    try {
        parse_options(arguments);
    } catch (const ProgramEnd& end) {
        // Only the help ends the reading: with status 0 when asked for, 1
        // after an unknown option.
        if ((end.status != 0 && end.status != 1) || end.message.empty())
            std::abort();
        return 0;
    }
    if (settings.frequency < -176 || settings.frequency > 79)
        std::abort();
    if (!settings.collection_named && file_names.collection_name != fields[0] + "ZETO91.DAT")
        std::abort();
    if (file_names.dictionary_name != "ZETO91.DIC" &&
        (arguments.empty() || file_names.dictionary_name != arguments.back()))
        std::abort();
    return 0;
}
