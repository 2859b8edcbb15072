#pragma once
// The services the program takes from its system: the console, code page
// 932 and Unicode, reading DOS text files, the keyboard, the environment
// and the clock.  Texts are code page 932 bytes everywhere; only the
// console's output and a dictionary read from UTF-8 are converted.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---- Console: standard output

// Takes fd as the console.  Output is buffered until console_flush, which
// the keyboard calls before it waits; output that cannot take it at once is
// waited for.  The text is converted from code page 932 to UTF-8, terminal
// or not, unless the locale's character set is Shift_JIS: then the bytes go
// out unchanged.
void console_open(int fd);
bool console_is_terminal();
// Whether colour escapes show: the console is a terminal, TERM is set and
// not "dumb", and NO_COLOR is unset or empty.
bool console_shows_colour();
void console_write(std::string_view bytes);
// Writes out what is buffered; false once any output could not be written.
bool console_flush();
// False once any output could not be written, without flushing.
bool console_ok();
// Flushes, shows an incomplete double-byte character left at the end, and
// gives a terminal whose colour the program set its own colour back.
bool console_close();
// Whether the locale's character set, by LC_ALL, LC_CTYPE and LANG, is
// Shift_JIS: SJIS, Shift_JIS, CP932, Windows-31J or MS932, in any case and
// with or without '-' and '_'.
bool locale_is_shift_jis();
// Writes one character that code page 932 may lack: as itself when the
// console is UTF-8, else as 〓.
void console_write_character(char32_t u);

// ---- Code page 932 and Unicode

// Whether bytes are UTF-8 text: they hold well-formed non-ASCII characters,
// and at most one stray byte (a byte that starts no well-formed sequence)
// for every four of them.  Code page 932 text holds two and a half to ten
// times as many stray bytes as such characters.  stray, when asked for, is
// the number of stray bytes of a text found to be UTF-8.
bool is_utf8_text(std::string_view bytes, size_t* stray = nullptr);
// How much of bytes reads as UTF-8: the well-formed non-ASCII characters,
// the bytes that start no well-formed sequence, and the first of those
// (npos when there is none).
struct Utf8Reading {
    size_t characters = 0;
    size_t bad_bytes = 0;
    size_t first_bad = std::string_view::npos;
};
Utf8Reading read_as_utf8(std::string_view bytes);
// A character code page 932 lacks, or a stray byte, and the line it stands
// on.  A note stands for count of them: itself and the same that follow it
// on its line; past lacking_per_line notes on a line, or lacking_noted in
// all, the last note counts the rest too.
struct LackingCharacter {
    int line;
    char32_t code_point;     // 0 for a stray byte
    unsigned char stray = 0;
    size_t count = 1;
};
constexpr size_t lacking_per_line = 20;
constexpr size_t lacking_noted = 1 << 16;
// The code page 932 of a UTF-8 text into out, byte order mark and all: it
// is only a mark at the start of a file, and a file's bytes may be
// converted in parts.  What code page 932 lacks, and every stray byte,
// becomes 〓, and is noted in lacking.  out may lie at or before utf8 in the same buffer when utf8 holds no stray byte
// (no character is longer in code page 932); else it needs a byte more
// for each.  Lines are counted from first_line at the start of utf8; the
// characters code page 932 lacks are noted only when note_characters is
// set, the stray bytes always.  Returns the length written.
size_t utf8_to_cp932(std::string_view utf8, char* out, std::vector<LackingCharacter>* lacking, int first_line = 1,
                     bool note_characters = true);
// The length of the byte order mark utf8 starts with: 3, or 0 for none.
size_t utf8_byte_order_mark(std::string_view utf8);
// The length of the code page 932 character at s[i]: 1 or 2, or 0 when the
// bytes there decode to no character.
size_t cp932_character_length(std::string_view s, size_t i);

// ---- DOS text files

// Opens a file to read: false when it is missing, unreadable or not a
// regular file.  The size it has as it is opened saves reading it again.
bool file_open_read(int& fd, const std::string& path, size_t& size);
// Why a file cannot be opened to read.
enum OpenFailure { OPEN_MISSING, OPEN_DENIED, OPEN_DIRECTORY, OPEN_NOT_REGULAR, OPEN_OTHER };
OpenFailure open_failure(const std::string& path);
enum ReadResult { READ_OK, READ_FAILED, READ_TOO_LARGE };
// Reads the rest of an open file, at most limit bytes, into a buffer made
// for the size expected.
ReadResult file_read_all(int fd, size_t expected, size_t limit, std::string& bytes);
ReadResult file_read_all(int fd, size_t limit, std::string& bytes);
void file_close(int& fd);
// What stat finds by that name: nothing (ENOENT, ENOTDIR, or a name too
// long to be a file's), a directory, anything else, or it cannot tell.
enum NamedKind { NAMED_NOTHING, NAMED_DIRECTORY, NAMED_OTHER, NAMED_UNKNOWN };
NamedKind what_is_named(const std::string& path);

// Text mode, in place: every CR byte is dropped, the first Ctrl-Z ends the
// data.  False when a Ctrl-Z ended it.
bool text_mode_filter(std::string& bytes);

// Text read in text mode.  Its bytes stay where they are while anything
// holds them: what is read can point into them.
struct TextFile {
    std::shared_ptr<const std::string> data;
    size_t pos = 0;
};
void text_open_bytes(TextFile& file, std::string bytes);
// The next line through its line feed (the last may have none), valid
// while the file is; false at the end of the data.
bool text_read_line(TextFile& file, std::string_view& line);

// ---- Keyboard: standard input

// Takes fd as the keyboard; a terminal goes into raw mode (no echo, no line
// editing, no signal or flow-control keys) until keyboard_close restores it,
// also when the program is ended by a signal.
void keyboard_open(int fd);
enum { KEY_END = -1, KEY_FAILED = -2 };
// The next byte; before it waits for one, everything printed is written
// out.  KEY_END at the end of input, KEY_FAILED when it cannot be read.
int keyboard_read();
// Whether a byte can be read at once; consumes nothing.
bool keyboard_waiting();
void keyboard_close();

// ---- The process

// Called first: opens /dev/null onto any of standard input, output and
// error that is closed, so that no file the program opens takes their
// place, and lets a write past the file size limit fail, to be reported,
// rather than end the program.
void prepare_process();

// ---- Environment, clock and process

// The variable's value, matched by exact name; empty when it is not set.
std::string environment_value(const char* name);
// The time now: the seconds since 1970-01-01 00:00 UTC, and the
// nanoseconds into the current second.
void clock_now(uint64_t& seconds, uint32_t& nanoseconds);
uint32_t process_id();
