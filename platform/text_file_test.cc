/*
 * Checks text mode line by line from bytes in memory, then opening and reading on real files in a
 * scratch directory. The line tests go through lines_of, while the file tests call file_open_read
 * and file_read_all directly and so compare unfiltered bytes.
 */
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/test_support.h"

namespace {

std::vector<std::string> lines_of(const std::string& raw)
{
    TextFile file;
    text_open_bytes(file, raw);
    std::vector<std::string> lines;
    std::string_view line;
    // Each view is copied into a string, because the buffer it points into goes away with file on
    // return.
    while (text_read_line(file, line))
        lines.emplace_back(line);
    return lines;
}

TEST(TextFile, ReadsLinesInTextMode)
{
    struct Row {
        const char* what;
        std::string raw;
        std::vector<std::string> lines;
    };
    for (const Row& row : {
             // Literals are split after \x1A where a hex digit follows, or the escape would take
             // it in; the NUL row gives its length, as the string would otherwise end at the NUL.
             Row{"CR LF ends a line as LF", "a\r\nb\r\n", {"a\n", "b\n"}},
             Row{"a CR is dropped wherever it stands", "a\rb\r\r\n\rc", {"ab\n", "c"}},
             Row{"Ctrl-Z ends the data", std::string("a\nb\x1A" "c\nd\n"), {"a\n", "b"}},
             Row{"a final line without LF keeps its bytes", "x\nlast", {"x\n", "last"}},
             Row{"a long line comes whole", std::string(300, 'x') + "\n", {std::string(300, 'x') + "\n"}},
             Row{"NUL bytes are data", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
             Row{"empty", "", {}},
             Row{"Ctrl-Z first", std::string("\x1A" "abc"), {}},
         })
        EXPECT_EQ(lines_of(row.raw), row.lines) << row.what;
}

TEST(TextFile, ReadsAWholeFileUpToItsLimit)
{
    ScratchDir dir;
    std::string raw;
    for (int i = 0; raw.size() < 300000; i++)
        raw += std::string(size_t(i % 300), static_cast<char>('a' + i % 26)) + "\r\n";
    write_file(dir / "big.txt", raw);
    struct Row {
        size_t limit;
        ReadResult result;
    };
    // The limit is inclusive: a file of exactly limit bytes is read, one byte more is refused.
    for (Row row : {Row{raw.size(), READ_OK}, Row{raw.size() + 1, READ_OK}, Row{raw.size() - 1, READ_TOO_LARGE}}) {
        int fd;
        size_t size;
        ASSERT_TRUE(file_open_read(fd, dir / "big.txt", size));
        EXPECT_EQ(size, raw.size());
        std::string bytes;
        EXPECT_EQ(file_read_all(fd, row.limit, bytes), row.result) << row.limit;
        if (row.result == READ_OK) {
            EXPECT_EQ(bytes, raw);
        }
        file_close(fd);
    }
}

TEST(TextFile, OpensOnlyRegularFiles)
{
    ScratchDir dir;
    // No writer ever opens this FIFO, so a blocking open for reading would hang the test instead
    // of failing.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    write_file(dir / "file", "x");
    int fd;
    size_t size;
    for (std::string path : {dir / "missing", dir.path, std::string(), dir / "fifo", std::string("/dev/null")})
        EXPECT_FALSE(file_open_read(fd, path, size)) << path;
    EXPECT_TRUE(file_open_read(fd, dir / "file", size));
    file_close(fd);
}

}  // namespace
