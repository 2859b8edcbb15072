#pragma once
// Helpers shared by the tests.

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// The code page 932 bytes of a UTF-8 text, converted here with iconv and
// independently of the program's own texts.
std::string cp932(const std::string& utf8);
// What iconv makes of in, from one encoding to another; false when it
// cannot convert all of it.
bool iconv_convert(const char* to, const char* from, const std::string& in, std::string& out);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

// A fresh directory, removed with everything in it when the test ends.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string path;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// The console written into a memory file under a Shift_JIS locale, so that
// its bytes are the program's own, or under the locale given.  take()
// returns what was written since the last take.
struct ConsoleCapture {
    explicit ConsoleCapture(const char* locale = "ja_JP.SJIS");
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::string take();
    int fd;
};

// A dictionary's text from the title and the entries of each section in
// turn, one marker line before each section.
std::string dictionary_text(const std::string& title, const std::vector<std::vector<std::string>>& sections);

// Running a program as a user would: in a directory, with environment
// variables added (an empty value removes one), with the bytes of input on
// standard input.  Unless the variables name them, the locale is
// LC_ALL=ja_JP.SJIS, so that the output is the program's own code page 932
// bytes, and TERM is xterm; NO_COLOR is not set.
// Every field has its default, so that a run names only what it sets.
struct RunOptions {
    std::string cwd = {};
    std::vector<std::pair<std::string, std::string>> env = {};
    std::string input = {};
    std::string stdout_path = {};   // instead of capturing standard output
    // Interactive, when there is a cue: each byte of input is typed once the
    // output shows cue once more, and then the signal, if any, is sent; on
    // pipes, or on a pseudo-terminal.  Standard error is with the output.
    bool terminal = false;
    std::string cue = {};
    std::vector<int> signals = {};   // sent in turn, each once the last has acted
    // On a terminal, while a signal keeps the program stopped, the terminal
    // gets its settings from before back, as a shell's job control does.
    bool shell_takes_the_terminal = false;
    bool nonblocking_input = false;   // on a terminal, output too
    bool nonblocking_output = false;
    // Interactive, all the input written at once, as a paste, once the
    // output shows cue (at the start, when there is none).
    bool pasted = false;
};

struct RunResult {
    int status = -1;           // exit status, or 128 + signal
    std::string out;
    std::string err;
    bool terminal_restored = false;   // on a terminal: its settings as they were
    std::vector<bool> cooked_after;   // on a terminal: in line mode again after each signal
};

RunResult run_command(const std::string& program, const std::vector<std::string>& args, const RunOptions& options);

// The same, not interactive, in two halves, for runs at once.
struct RunningCommand {
    ~RunningCommand();
    pid_t pid = -1;
    ScratchDir io;
    std::string out_path;
    bool captured = false;
};
std::unique_ptr<RunningCommand> start_command(const std::string& program, const std::vector<std::string>& args,
                                              const RunOptions& options);
RunResult finish_command(RunningCommand& running);

// The program strace, and its words for running program with args.
constexpr const char* strace_program = "/usr/bin/strace";
struct Trace {
    std::string path = {};                     // strace's -o; /dev/null when empty
    std::string calls = {};                    // -e trace=; every call when empty
    std::vector<std::string> injections = {};  // each an -e inject=, as "write:error=EIO:when=2"
    bool timed = false;                        // -ttt: each call's time
    bool follow = false;                       // -f: the program's children too
};
std::vector<std::string> strace_words(const Trace& trace, const std::string& program,
                                      const std::vector<std::string>& args);

// One system call in a trace that strace -o wrote, with its number among
// the calls of its name (what strace's when= counts), whether strace
// injected a fault or signal into it or delayed it, and with -ttt when it
// was made, in seconds.
struct TracedCall {
    std::string name;
    int nth = 0;
    std::string line;   // without the time
    bool injected = false;
    bool delayed = false;
    double at = 0;
};
std::vector<TracedCall> read_trace(const std::string& path);

// How often needle stands in haystack, overlaps counted.
size_t count_of(const std::string& haystack, const std::string& needle);
