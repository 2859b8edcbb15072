#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/test_support.h"

namespace {

std::vector<std::string> lines_of(TextFile& file)
{
    std::vector<std::string> lines;
    std::string line;
    while (text_read_line(file, line))
        lines.push_back(line);
    return lines;
}

struct LineCase {
    const char* what;
    std::string raw;
    std::vector<std::string> lines;
};

const std::vector<LineCase> line_cases = {
    {"CR LF ends a line as LF", "a\r\nb\r\n", {"a\n", "b\n"}},
    {"a CR is dropped wherever it stands", "a\rb\r\r\n\rc", {"ab\n", "c"}},
    {"Ctrl-Z ends the data", std::string("a\nb\x1A" "c\nd\n"), {"a\n", "b"}},
    {"a final line without LF keeps its bytes", "x\nlast", {"x\n", "last"}},
    {"a 300-byte line comes in two pieces", std::string(300, 'x') + "\n",
     {std::string(255, 'x'), std::string(45, 'x') + "\n"}},
    {"255 bytes and LF leave the LF alone", std::string(255, 'y') + "\n", {std::string(255, 'y'), "\n"}},
    {"dropped CRs do not count", std::string(254, 'z') + "\r\r" + "zz\n", {std::string(255, 'z'), "z\n"}},
    {"NUL bytes are data", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
    {"empty", "", {}},
    {"Ctrl-Z first", std::string("\x1A" "abc"), {}},
};

TEST(TextFile, ReadsLinesInTextMode)
{
    for (const LineCase& c : line_cases) {
        TextFile file;
        text_open_bytes(file, c.raw);
        EXPECT_EQ(lines_of(file), c.lines) << c.what;
    }
}

TEST(TextFile, ReadsAFileAcrossItsReadChunks)
{
    // CR LF pairs and pieces fall across every chunk boundary somewhere.
    std::string raw;
    std::vector<std::string> expected;
    for (int i = 0; raw.size() < 300000; i++) {
        std::string text(i % 300, static_cast<char>('a' + i % 26));
        raw += text + "\r\n";
        for (size_t at = 0; at + 255 <= text.size(); at += 255)
            expected.push_back(text.substr(at, 255));
        expected.push_back(text.substr(text.size() - text.size() % 255) + "\n");
    }
    ScratchDir dir;
    write_file(dir / "big.txt", raw + "\x1A" "junk");
    TextFile file;
    ASSERT_TRUE(text_open_read(file, dir / "big.txt"));
    EXPECT_EQ(lines_of(file), expected);
    EXPECT_FALSE(file.failed);
    text_close(file);
}

TEST(TextFile, OpeningFailsForMissingFilesAndDirectories)
{
    ScratchDir dir;
    TextFile file;
    EXPECT_FALSE(text_open_read(file, dir / "missing"));
    EXPECT_FALSE(text_open_read(file, dir.path));
    EXPECT_FALSE(text_open_read(file, ""));
}

TEST(TextFile, WritingTurnsEveryLfIntoCrLf)
{
    EXPECT_EQ(dos_line_ends("a\nb\n\n"), "a\r\nb\r\n\r\n");
    EXPECT_EQ(dos_line_ends("a\rb"), "a\rb");
    EXPECT_EQ(dos_line_ends(std::string("\0\n", 2)), std::string("\0\r\n", 3));
}

}  // namespace
