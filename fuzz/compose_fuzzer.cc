// Composition over fuzzed word tables and settings.  The input is a flags
// byte (bit 0: the line limit, bit 1: colour), the frequency as a signed
// byte, a 16-bit seed, then a dictionary.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "base/program_end.h"
#include "dictionary/dictionary.h"
#include "generator/generator.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    ComposeOptions options;
    options.one_line_limit = data[0] & 1;
    bool colour = data[0] & 2;
    options.frequency = static_cast<int8_t>(data[1]);
    uint16_t seed = static_cast<uint16_t>(data[2] | data[3] << 8);

    WordTable table;
    try {
        load_word_table(std::string(reinterpret_cast<const char*>(data) + 4, size - 4), table);
    } catch (const ProgramEnd&) {
        return 0;
    }
    for (const std::vector<std::string_view>& entries : table.words)
        if (entries.empty())
            return 0;

    Random random;
    seed_random(random, seed);
    static int screen_fd = memfd_create("screen", 0);
    ftruncate(screen_fd, 0);
    lseek(screen_fd, 0, SEEK_SET);
    setenv("LC_ALL", "ja_JP.SJIS", 1);   // the screen's bytes as they are
    console_open(screen_fd);
    Maxim maxim;
    for (int i = 0; i < 2; i++) {
        compose_maxim(table, options, random, maxim);
        show_maxim(table.title, maxim, colour);
    }
    console_flush();
    std::string screen(size_t(lseek(screen_fd, 0, SEEK_CUR)), '\0');
    pread(screen_fd, screen.data(), screen.size(), 0);
    if (screen.find(maxim.line) == std::string::npos || screen.find(maxim.attribution) == std::string::npos)
        std::abort();
    return 0;
}
