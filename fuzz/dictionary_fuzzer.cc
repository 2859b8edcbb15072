// The dictionary loader over arbitrary bytes: a word table or one of its
// messages, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/program_end.h"
#include "dictionary/dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WordTable table;
    try {
        load_word_table(std::string(reinterpret_cast<const char*>(data), size), table);
    } catch (const ProgramEnd& end) {
        if (end.status != 1 || end.message.empty())
            std::abort();
        return 0;
    }
    for (const std::vector<std::string_view>& entries : table.words) {
        if (entries.size() > class_maximum)
            std::abort();
        for (std::string_view entry : entries)
            if (entry.size() > 255 || entry.find('\n') != std::string_view::npos)
                std::abort();
    }
    return 0;
}
