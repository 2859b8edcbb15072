#pragma once
// The services the program takes from its system: ending the program, the
// console, DOS text files, the environment and the clock.  Texts are code
// page 932 bytes everywhere; only the console's display decodes them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Ending the program

// end_program throws this; the entry point prints the message, closes what
// is open and exits with the status.  Tests and fuzzers catch it instead.
struct ProgramEnd {
    int status;
    std::string message;
};

[[noreturn]] void end_program(int status, std::string message);
[[noreturn]] void fail(std::string message);   // status 1

// printf-style formatting of one of the program's own texts.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Console: standard output

// Takes fd as the console.  Output is buffered until console_flush, which
// the keyboard calls before it waits.  When the locale's character set is
// UTF-8 the text is converted from code page 932, terminal or not;
// otherwise the bytes go out unchanged.
void console_open(int fd);
bool console_is_terminal();
void console_write(std::string_view bytes);
// Writes out what is buffered; false once any output could not be written.
bool console_flush();
// False once any output could not be written, without flushing.
bool console_ok();
// Flushes, shows an incomplete double-byte character left at the end, and
// gives a terminal whose colour the program set its own colour back.
bool console_close();
// Whether the locale's character set is UTF-8, by LC_ALL, LC_CTYPE and LANG.
bool locale_is_utf8();

// ---- Code page 932 and Unicode

// Appends the UTF-8 of code page 932 bytes; an undecodable byte becomes
// U+FFFD.  Returns 1 when the last byte is a lead byte left undecoded.
size_t cp932_to_utf8(std::string_view cp932, std::string& utf8);
// Whether bytes are valid UTF-8 throughout with at least one non-ASCII
// character.
bool is_utf8_text(std::string_view bytes);
// The code page 932 of a UTF-8 text, without its byte order mark; what code
// page 932 lacks becomes 〓, and its line is noted in lacking_lines.
std::string utf8_to_cp932(std::string_view utf8, std::vector<int>* lacking_lines);

// ---- DOS text files

// Opens a file to read: false when it is missing, unreadable or not a
// regular file.
bool file_open_read(int& fd, const std::string& path);
enum ReadResult { READ_OK, READ_FAILED, READ_TOO_LARGE };
// Reads the rest of an open file, at most limit bytes.
ReadResult file_read_all(int fd, size_t limit, std::string& bytes);
void file_close(int& fd);
// Whether a regular file, or a link to one, is there.
bool regular_file_exists(const std::string& path);

// Text read in text mode: every CR byte is dropped, the first Ctrl-Z ends
// the data.
struct TextFile {
    std::string data;
    size_t pos = 0;
};
void text_open_bytes(TextFile& file, std::string bytes);
// The next line through its line feed (the last may have none), valid
// while the file is; false at the end of the data.
bool text_read_line(TextFile& file, std::string_view& line);

// Text as written in text mode: every LF becomes CR LF.
std::string dos_line_ends(std::string_view text);

// A file written in text mode.
struct OutputFile {
    int fd = -1;
    long long written = 0;   // bytes written through it
    bool replacing = false;  // an existing file's old bytes are cut off
};

enum OutputMode {
    OUTPUT_APPEND,    // creates a missing file, adds at the end of an existing one
    OUTPUT_REPLACE,   // creates a missing file, empties an existing one
};

// An existing file to replace keeps its old bytes until they are written
// over: after every write the file is cut to what was written, and at the
// close to nothing if nothing was.  Truncating it at once costs some tenths
// of a millisecond on journalling file systems; this costs next to nothing.
bool output_open(OutputFile& file, const std::string& path, OutputMode mode);
// Writes text with CR LF line ends in a single write, so that records
// appended by several programs at once never mix.  A partly written text
// is taken back; false unless all of it was written.
bool output_write(OutputFile& file, std::string_view text);
// The file's size now, or -1.
long long output_size(const OutputFile& file);
bool output_sync(OutputFile& file);
bool output_close(OutputFile& file);
// Cuts the file at path back to size, if it is still expected_size long:
// nothing another program appended since is lost.
bool cut_file(const std::string& path, long long size, long long expected_size);
bool remove_file(const std::string& path);

// ---- Keyboard: standard input

// Takes fd as the keyboard; a terminal goes into raw mode (no echo, no line
// editing, no signal or flow-control keys) until keyboard_close restores it,
// also when the program is ended by a signal.
void keyboard_open(int fd);
// The next byte; before it waits for one, everything printed is written
// out.  -1 at the end of input.
int keyboard_read();
// Whether a byte can be read at once; consumes nothing.
bool keyboard_waiting();
void keyboard_close();

// ---- Environment and clock

// The variable's value, matched by exact name; empty when it is not set.
std::string environment_value(const char* name);
// The low 16 bits of the seconds since 1970-01-01 00:00 UTC.
uint16_t clock_seconds16();
