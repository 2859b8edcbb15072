// The characters that hide a placeholder: every kana and level-1 kanji of
// code page 932 whose second byte is J, d, m or n, found in the program's
// own tables.  The manual page zeto91-files(5) lists them between two
// comment lines; this keeps the list there as the tables make it.
//
//   trap_characters              print the list, as the page holds it
//   trap_characters check PAGE   fail unless PAGE holds the list
//   trap_characters write PAGE   put the list into PAGE

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/cp932_tables.h"
#include "platform/platform_internal.h"

namespace {

const char begin_mark[] = ".\\\" The trap characters, written by tools/trap_characters.cc:\n";
const char end_mark[] = ".\\\" The end of the trap characters.\n";

bool is_kana_or_level_1_kanji(unsigned code)
{
    return (code >= 0x829F && code <= 0x82F1)      // hiragana
           || (code >= 0x8340 && code <= 0x8396)   // katakana
           || (code >= 0x889F && code <= 0x9872);  // level-1 kanji
}

// The page's lines: for each letter a tagged paragraph of its characters,
// in the order of their codes.
std::string trap_list()
{
    std::string list = begin_mark;
    for (char letter : {'J', 'd', 'm', 'n'}) {
        std::string characters;
        int count = 0;
        for (unsigned lead = 0x81; lead <= 0x9F; lead++) {
            unsigned code = lead << 8 | static_cast<unsigned char>(letter);
            if (!is_kana_or_level_1_kanji(code))
                continue;
            char32_t u = cp932_double[cp932_lead_index(static_cast<unsigned char>(lead))][letter - 0x40];
            if (u == cp932_none)
                continue;
            if (count++ > 0)
                characters += ' ';
            put_utf8(characters, u);
        }
        char head[64];
        std::snprintf(head, sizeof head, ".TP\n.BR %c \" (0x%02X, %d 字)\"\n", letter, letter, count);
        list += head + characters + "\n";
    }
    return list + end_mark;
}

std::string read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int fail(const char* path, const char* what)
{
    std::fprintf(stderr, "trap_characters: %s: %s\n", path, what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string list = trap_list();
    std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 1) {
        std::fputs(list.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc != 3 || (mode != "check" && mode != "write")) {
        std::fputs("usage: trap_characters [check PAGE | write PAGE]\n", stderr);
        return 64;
    }
    const char* path = argv[2];
    std::string page = read_file(path);
    size_t begin = page.find(begin_mark), end = page.find(end_mark);
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return fail(path, "no place marked for the trap characters");
    end += sizeof end_mark - 1;
    if (mode == "check")
        return page.compare(begin, end - begin, list) == 0
                   ? 0
                   : fail(path, "the trap characters differ from the tables (trap_characters write)");
    page.replace(begin, end - begin, list);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << page;
    out.close();
    return out ? 0 : fail(path, "cannot write");
}
