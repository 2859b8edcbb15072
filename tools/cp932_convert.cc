// Build-time converter from UTF-8 sources to code page 932.
//
//   cp932_convert source IN OUT   copy a C++ source, turning every run of
//                                 non-ASCII text into octal escapes of its
//                                 code page 932 bytes
//   cp932_convert text IN OUT     turn a UTF-8 text into a DOS text file:
//                                 code page 932 with CR LF line ends
//   cp932_convert manpage IN OUT  copy a manual page written in UTF-8 with
//                                 a paragraph a line, marking the places
//                                 between two Japanese characters where a
//                                 line may break (\:), as groff cannot tell
//   cp932_convert tables OUT      write the program's code page 932 and
//                                 Unicode tables, as this iconv converts
//
// Octal escapes, because a hexadecimal escape would swallow a following
// digit, and because a second byte such as 0x5C must not reach the compiler
// as a backslash.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp932_tables.h"

namespace {

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "cp932_convert: %s\n", what.c_str());
    std::exit(1);
}

std::string read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        die(std::string("cannot read ") + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const char* path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out)
        die(std::string("cannot write ") + path);
}

std::string to_cp932(const std::string& utf8, const char* path, int line)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == (iconv_t)-1)
        die("iconv has no CP932");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* o = out.data();
    size_t out_left = out.size();
    if (iconv(cd, &in, &in_left, &o, &out_left) == (size_t)-1) {
        std::ostringstream msg;
        msg << path << ":" << line << ": text not representable in code page 932";
        die(msg.str());
    }
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

// The code point iconv makes of bytes of code page 932, or -1.
long decode(iconv_t cd, const std::string& bytes)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in_buf[2], out_buf[8];
    bytes.copy(in_buf, bytes.size());
    char* in = in_buf;
    size_t in_left = bytes.size();
    char* o = out_buf;
    size_t out_left = sizeof out_buf;
    if (iconv(cd, &in, &in_left, &o, &out_left) == (size_t)-1 || in_left != 0 || out_left != 4)
        return -1;
    unsigned char b[4];
    std::memcpy(b, out_buf, 4);
    return static_cast<long>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

// The code page 932 bytes iconv makes of a code point, or none.
std::string encode(iconv_t cd, unsigned long u)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    unsigned char in_buf[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                               static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
    char out_buf[8];
    char* in = reinterpret_cast<char*>(in_buf);
    size_t in_left = 4;
    char* o = out_buf;
    size_t out_left = sizeof out_buf;
    if (iconv(cd, &in, &in_left, &o, &out_left) == (size_t)-1 || in_left != 0)
        return "";
    return std::string(out_buf, o);
}

// Every code of code page 932 and every BMP code point that iconv maps to
// one (some, such as U+00A5, map to a code that decodes otherwise).
std::string tables()
{
    iconv_t from = iconv_open("UCS-4BE", "CP932");
    iconv_t to = iconv_open("CP932", "UCS-4BE");
    if (from == (iconv_t)-1 || to == (iconv_t)-1)
        die("iconv has no CP932");
    std::ostringstream out;
    out << "// Made by cp932_convert from the build machine's iconv.\n"
           "#include \"platform/cp932_tables.h\"\n\n"
           "const uint16_t cp932_single[256] = {";
    for (int b = 0; b < 256; b++) {
        long u = cp932_is_lead_byte(b) ? cp932_lead : decode(from, std::string(1, static_cast<char>(b)));
        out << (b % 16 ? " " : "\n    ") << (u < 0 ? cp932_none : u) << ",";
    }
    out << "\n};\n\nconst uint16_t cp932_double[cp932_leads][192] = {";
    for (int lead = 0; lead < 256; lead++) {
        if (!cp932_is_lead_byte(lead))
            continue;
        out << "\n    {";
        for (int trail = 0x40; trail < 0x100; trail++) {
            long u = decode(from, std::string{static_cast<char>(lead), static_cast<char>(trail)});
            out << (trail % 16 ? " " : "\n     ") << (u < 0 || u > 0xFFFF ? cp932_none : u) << ",";
        }
        out << "},";
    }
    // What each code point becomes, by its high byte and then its low
    // byte: a lookup is two loads.
    std::vector<std::vector<unsigned>> blocks;
    std::vector<int> block_of(256, 0);
    for (unsigned long high = 0; high < 256; high++) {
        std::vector<unsigned> codes(256, 0);
        bool any = false;
        for (unsigned long low = 0; low < 256; low++) {
            unsigned long u = high << 8 | low;
            if (u < 0x80 || (u >= 0xD800 && u < 0xE000))
                continue;
            std::string code = encode(to, u);
            if (code.empty())
                continue;
            codes[low] = code.size() == 1 ? static_cast<unsigned char>(code[0])
                                          : unsigned(static_cast<unsigned char>(code[0]) << 8 | static_cast<unsigned char>(code[1]));
            any = true;
        }
        if (any) {
            blocks.push_back(codes);
            block_of[high] = static_cast<int>(blocks.size());
        }
    }
    out << "\n};\n\nconst uint8_t cp932_code_block[256] = {";
    for (size_t high = 0; high < 256; high++)
        out << (high % 16 ? " " : "\n    ") << block_of[high] << ",";
    out << "\n};\n\nconst uint16_t cp932_block_codes[][256] = {\n    {},";
    for (const std::vector<unsigned>& codes : blocks) {
        out << "\n    {";
        for (size_t low = 0; low < 256; low++)
            out << (low % 16 ? " " : "\n     ") << codes[low] << ",";
        out << "},";
    }
    out << "\n};\n";
    iconv_close(from);
    iconv_close(to);
    return out.str();
}

// A UTF-8 character at s[i], and its length.
std::string character_at(const std::string& s, size_t i)
{
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return s.substr(i, n);
}

// Japanese text may break between any two characters, but not before
// closing punctuation and small kana, nor after an opening bracket.  The
// NAME section is left as written: whatis and apropos read it raw.
std::string manpage(const std::string& src)
{
    static const std::string no_break_before = "、。，．」』）！？ー…ぁぃぅぇぉっゃゅょァィゥェォッャュョ・";
    static const std::string no_break_after = "「『（";
    std::string out;
    bool in_name = false;
    size_t start = 0;
    while (start < src.size()) {
        size_t nl = src.find('\n', start);
        std::string line = src.substr(start, nl == std::string::npos ? std::string::npos : nl - start + 1);
        start = nl == std::string::npos ? src.size() : nl + 1;
        if (line[0] == '.') {
            if (line.compare(0, 4, ".SH ") == 0)
                in_name = line == ".SH 名前\n" || line == ".SH NAME\n";
            out += line;
            continue;
        }
        if (in_name) {
            out += line;
            continue;
        }
        for (size_t i = 0; i < line.size();) {
            std::string c = character_at(line, i);
            out += c;
            i += c.size();
            if (c.size() == 1 || i >= line.size() || static_cast<unsigned char>(line[i]) < 0x80)
                continue;
            std::string next = character_at(line, i);
            if (no_break_before.find(next) == std::string::npos && no_break_after.find(c) == std::string::npos)
                out += "\\:";
        }
    }
    return out;
}

std::string convert_source(const std::string& src, const char* path)
{
    std::string out = "#line 1 \"" + std::string(path) + "\"\n";
    int line = 1;
    for (size_t i = 0; i < src.size();) {
        unsigned char c = static_cast<unsigned char>(src[i]);
        if (c < 0x80) {
            if (c == '\n')
                line++;
            out += src[i++];
            continue;
        }
        size_t end = i;
        while (end < src.size() && (unsigned char)src[end] >= 0x80)
            end++;
        for (char b : to_cp932(src.substr(i, end - i), path, line)) {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03o", static_cast<unsigned char>(b));
            out += esc;
        }
        i = end;
    }
    return out;
}

std::string convert_text(const std::string& src, const char* path)
{
    std::string out;
    int line = 1;
    size_t start = 0;
    while (start < src.size()) {
        size_t nl = src.find('\n', start);
        std::string text = src.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        out += to_cp932(text, path, line);
        if (nl == std::string::npos)
            break;
        out += "\r\n";
        start = nl + 1;
        line++;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "tables") == 0) {
        write_file(argv[2], tables());
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "manpage") == 0) {
        write_file(argv[3], manpage(read_file(argv[2])));
        return 0;
    }
    if (argc != 4 || (std::strcmp(argv[1], "source") != 0 && std::strcmp(argv[1], "text") != 0))
        die("usage: cp932_convert source|text|manpage IN OUT, or cp932_convert tables OUT");
    std::string src = read_file(argv[2]);
    if (std::strcmp(argv[1], "source") == 0)
        write_file(argv[3], convert_source(src, argv[2]));
    else
        write_file(argv[3], convert_text(src, argv[2]));
    return 0;
}
