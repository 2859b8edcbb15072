// Build-time converter from UTF-8 sources to code page 932.
//
//   cp932_convert source IN OUT   copy a C++ source, turning every run of
//                                 non-ASCII text into octal escapes of its
//                                 code page 932 bytes
//   cp932_convert text IN OUT     turn a UTF-8 text into a DOS text file:
//                                 code page 932 with CR LF line ends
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

std::string convert_source(const std::string& src, const char* path)
{
    std::string out = "#line 1 \"" + std::string(path) + "\"\n";
    int line = 1;
    for (size_t i = 0; i < src.size();) {
        unsigned char c = src[i];
        if (c < 0x80) {
            if (c == '\n')
                line++;
            out += src[i++];
            continue;
        }
        size_t end = i;
        while (end < src.size() && (unsigned char)src[end] >= 0x80)
            end++;
        for (unsigned char b : to_cp932(src.substr(i, end - i), path, line)) {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03o", b);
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
    if (argc != 4 || (std::strcmp(argv[1], "source") != 0 && std::strcmp(argv[1], "text") != 0))
        die("usage: cp932_convert source|text IN OUT");
    std::string src = read_file(argv[2]);
    if (std::strcmp(argv[1], "source") == 0)
        write_file(argv[3], convert_source(src, argv[2]));
    else
        write_file(argv[3], convert_text(src, argv[2]));
    return 0;
}
