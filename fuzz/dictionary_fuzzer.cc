// The dictionary loader over arbitrary bytes: a word table or one of its
// messages, never a crash.  Read as a file is read, UTF-8 ones included,
// the bytes load as they do with every character converted.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/program_end.h"
#include "dictionary/dictionary.h"

namespace {

// The title and every class's entries, or the message loading ended with.
std::string loaded(const std::string& bytes)
{
    WordTable table;
    try {
        load_word_table(bytes, table);
    } catch (const ProgramEnd& end) {
        if (end.status != 1 || end.message.empty())
            std::abort();
        return "message " + end.message;
    }
    std::string all = "title " + std::string(table.title);
    for (const std::vector<std::string_view>& entries : table.words) {
        if (entries.size() > class_maximum)
            std::abort();
        all += '\0';
        for (std::string_view entry : entries) {
            if (entry.size() > 255 || entry.find('\n') != std::string_view::npos)
                std::abort();
            all += entry;
            all += '\n';
        }
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    loaded(bytes);
    // The loader leaves comments unconverted; the checker converts them all.
    std::string as_loaded = bytes, whole = bytes;
    std::vector<LackingCharacter> lacking;
    if (to_dictionary_bytes(as_loaded, nullptr) != to_dictionary_bytes(whole, &lacking))
        std::abort();
    if (loaded(as_loaded) != loaded(whole))
        std::abort();
    return 0;
}
