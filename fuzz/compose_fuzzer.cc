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
#include "driver/driver.h"
#include "generator/generator.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    settings = Settings{};
    settings.one_line_limit = data[0] & 1;
    settings.colour = data[0] & 2;
    settings.frequency = static_cast<int8_t>(data[1]);
    uint16_t seed = static_cast<uint16_t>(data[2] | data[3] << 8);

    try {
        load_word_table(std::string(reinterpret_cast<const char*>(data) + 4, size - 4), word_table);
    } catch (const ProgramEnd&) {
        return 0;
    }
    for (const std::vector<std::string_view>& entries : word_table.words)
        if (entries.empty())
            return 0;

    seed_random(seed);
    static int screen_fd = memfd_create("screen", 0);
    ftruncate(screen_fd, 0);
    lseek(screen_fd, 0, SEEK_SET);
    setenv("LC_ALL", "ja_JP.SJIS", 1);   // the screen's bytes as they are
    console_open(screen_fd);
    std::string maxim_line, attribution_line;
    compose_maxim(maxim_line, attribution_line);
    compose_maxim(maxim_line, attribution_line);
    console_flush();
    std::string screen(size_t(lseek(screen_fd, 0, SEEK_CUR)), '\0');
    pread(screen_fd, screen.data(), screen.size(), 0);
    if (screen.find(maxim_line) == std::string::npos || screen.find(attribution_line) == std::string::npos)
        std::abort();
    return 0;
}
