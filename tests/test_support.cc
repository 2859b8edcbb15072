/*
 * Starts programs for the tests and collects what they put out, with small helpers for files,
 * character sets and traces. run_command sends a plain run through start_command, whose child
 * reads and writes files in a scratch directory, and finish_command, which reaps it and reads them
 * back. A run with a terminal, a cue or pasted input goes to run_interactive, which watches the
 * output and answers it with keys and signals. Both ways build the words and environment with
 * prepare and get the status from wait_status. A child can be reaped only once, so a caller that
 * waits for the pid itself must not call finish_command.
 */
#include "tests/test_support.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <map>
#include <stdexcept>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.h"

// False when the input holds something that cannot be converted or breaks off inside a character;
// out then keeps what was converted before that point. An unknown character set throws instead.
bool iconv_convert(const char* to, const char* from, const std::string& in, std::string& out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1)
        throw std::runtime_error(std::string("no ") + to + " or " + from + " in iconv");
    // Four bytes for each one read and 16 to spare, so that a single call to iconv can do the
    // work. If that were too little, iconv would fail and the result be false.
    out.assign(in.size() * 4 + 16, '\0');
    char* ip = const_cast<char*>(in.data());
    size_t in_left = in.size();
    char* op = out.data();
    size_t out_left = out.size();
    size_t r = iconv(cd, &ip, &in_left, &op, &out_left);
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return r != (size_t)-1 && in_left == 0;
}

std::string cp932(const std::string& utf8)
{
    std::string out;
    if (!iconv_convert("CP932", "UTF-8", utf8, out))
        throw std::runtime_error("not convertible to CP932: " + utf8);
    return out;
}

std::string read_file(const std::string& path)
{
    // A file that cannot be opened reads as "", like an empty one; tests that care ask
    // file_exists.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

ScratchDir::ScratchDir()
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X in the string itself, which then
    // is the path.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zeto91-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

ScratchDir::~ScratchDir()
{
    // With an error code remove_all reports instead of throwing, which a destructor must not do;
    // the failure is recorded against the test.
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error)
        ADD_FAILURE() << "could not remove " << path << ": " << error.message();
}

ConsoleCapture::ConsoleCapture(const char* locale) : fd(memfd_create("console", MFD_CLOEXEC))
{
    if (fd < 0)
        throw std::runtime_error("memfd_create failed");
    // LC_ALL is changed only around console_open and put back afterwards. The old value is copied
    // first, because setenv may make the pointer from getenv stale; later the pointer is only
    // tested for null.
    const char* was = std::getenv("LC_ALL");
    std::string saved = was ? was : "";
    setenv("LC_ALL", locale, 1);
    console_open(fd);
    if (was)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

ConsoleCapture::~ConsoleCapture()
{
    // The console goes back to standard output before the descriptor is closed, so it never holds
    // a closed one.
    console_open(1);
    close(fd);
}

// Returns what was written since the last call: flushes the console, reads the memory file from
// its start and empties it.
std::string ConsoleCapture::take()
{
    console_flush();
    std::string out;
    char buf[4096];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    if (ftruncate(fd, 0) != 0)
        throw std::runtime_error("ftruncate failed");
    // Truncating does not move the file offset. Without this seek the next output would land at
    // the old offset, behind a gap of zero bytes.
    lseek(fd, 0, SEEK_SET);
    return out;
}

// The title "T" with the sections {"m"} and {"n", "n"} gives the lines T, *, m, *, n, n, each
// ended by "\r\n". With an empty title the text begins at the first "*".
std::string dictionary_text(const std::string& title, const std::vector<std::vector<std::string>>& sections)
{
    std::string text = title.empty() ? "" : title + "\r\n";
    for (const auto& section : sections) {
        text += "*\r\n";
        for (const auto& entry : section)
            text += entry + "\r\n";
    }
    return text;
}

std::vector<TracedCall> read_trace(const std::string& path)
{
    std::vector<TracedCall> calls;
    std::map<std::string, int> seen;
    std::ifstream trace(path);
    for (std::string line; std::getline(trace, line);) {
        double at = 0;
        // A line that begins with a digit gives its first word as the time and loses it: "12.5
        // write(1" is read as "write(1" at 12.5. Without a number the time stays 0.
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
            size_t space = line.find(' ');
            at = std::stod(line.substr(0, space));
            line.erase(0, space == std::string::npos ? line.size() : space + 1);
        }
        size_t paren = line.find('(');
        // Leaves out strace's lines about exits ("+++") and signals ("---"), and lines that name
        // no call.
        if (line.rfind("+++", 0) == 0 || line.rfind("---", 0) == 0 || paren == std::string::npos)
            continue;
        std::string name = line.substr(0, paren);
        bool injected = line.find("(INJECTED") != std::string::npos;
        bool delayed = line.find("(DELAYED)") != std::string::npos;
        // The number counts calls of the same name from 1, so the third write has 3 whatever calls
        // came between.
        calls.push_back({name, ++seen[name], line, injected, delayed, at});
    }
    return calls;
}

std::vector<std::string> strace_words(const Trace& trace, const std::string& program,
                                      const std::vector<std::string>& args)
{
    // Without a path the trace goes to /dev/null; strace would otherwise write it to standard
    // error, among the program's own messages.
    std::vector<std::string> words = {"-o", trace.path.empty() ? "/dev/null" : trace.path};
    if (trace.timed)
        words.push_back("-ttt");
    if (trace.follow)
        words.push_back("-f");
    if (!trace.calls.empty())
        words.insert(words.end(), {"-e", "trace=" + trace.calls});
    for (const std::string& injection : trace.injections)
        words.insert(words.end(), {"-e", "inject=" + injection});
    // strace takes the first word that is not an option as the program, so its own options must
    // all come before this.
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

size_t count_of(const std::string& haystack, const std::string& needle)
{
    size_t n = 0;
    // Steps on by one byte, so overlapping matches count: "aa" is found twice in "aaa". An empty
    // needle would match at each position, which is why run_interactive does not ask for an empty
    // cue.
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        n++;
    return n;
}

namespace {

// What execve needs. argv points into the strings given to prepare and envp into env, so those
// strings must stay alive and unchanged until the child has called execve.
struct Command {
    std::vector<std::string> env;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

// The program's words and its environment: the test's own, less what sets
// the program's directory, locale, terminal type and colour; then the
// defaults, unless the options name them; then the options' variables.
void prepare(Command& c, const std::string& program, const std::vector<std::string>& args, const RunOptions& options)
{
    auto named = [&](const std::string& name) {
        for (const auto& [n, v] : options.env)
            if (n == name)
                return true;
        return false;
    };
    for (char** e = environ; *e; e++) {
        std::string var = *e;
        std::string name = var.substr(0, var.find('='));
        if (name == "ZETOENV" || name == "LANG" || name.rfind("LC_", 0) == 0 || name == "TERM" ||
            name == "NO_COLOR" || named(name))
            continue;
        c.env.push_back(var);
    }
    // The program's own bytes, and a terminal that shows colour.
    if (!named("LC_ALL") && !named("LC_CTYPE") && !named("LANG"))
        c.env.push_back("LC_ALL=ja_JP.SJIS");
    if (!named("TERM"))
        c.env.push_back("TERM=xterm");
    // A variable given with an empty value is removed altogether: named() keeps out the inherited
    // one and the default, and here it is not added.
    for (const auto& [n, v] : options.env)
        if (!v.empty())
            c.env.push_back(n + "=" + v);
    c.argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        c.argv.push_back(const_cast<char*>(a.c_str()));
    c.argv.push_back(nullptr);
    // Only now that env is complete: another push_back could move the strings and leave these
    // pointers stale.
    for (std::string& e : c.env)
        c.envp.push_back(e.data());
    c.envp.push_back(nullptr);
}

// The program's status; one that has not ended within a minute is killed,
// and the test fails: a program under test never hangs.
int wait_status(pid_t pid)
{
    int wstatus = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pid_t r = waitpid(pid, &wstatus, WNOHANG);
        // With WNOHANG waitpid gives 0 while the child lives, so the loop ends only when the child
        // is reaped or the call fails for good.
        if (r == pid || (r < 0 && errno != EINTR))
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "a program did not end within a minute";
            // The loop goes on after the kill, because the child must still be reaped; its status
            // is then 137.
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

bool stopped(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The state letter follows the program's name in parentheses. The name may hold a ")" itself,
    // so the last one is looked for: in "12 (a) b) T 1" the letter two places after it is T.
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'T';
}

bool same_settings(const termios& a, const termios& b)
{
    // Compares the input, output and local flags and the control characters; c_cflag and the line
    // speeds do not count.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// A run whose input is typed as its output asks for it, on a pseudo-terminal
// or on pipes.
RunResult run_interactive(const std::string& program, Command& c, const RunOptions& options)
{
    int to_program = -1, from_program = -1;
    pid_t pid;
    termios before{};
    std::string slave_name;
    // The program starts once the terminal's settings are taken, before it
    // can change them.
    int go[2];
    if (pipe(go) != 0)
        throw std::runtime_error("pipe failed");
    if (options.terminal) {
        struct winsize size = {40, 100, 0, 0};
        // Gives one descriptor for both directions, so to_program and from_program are the same
        // here and must be closed only once.
        pid = forkpty(&from_program, nullptr, nullptr, &size);
        to_program = from_program;
    } else {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // Both outputs share one pipe, as they share the screen on a terminal; an interactive
            // run's messages are therefore in out, and err stays empty.
            dup2(out[1], 2);
            // If the child kept this end open, its own input would never come to an end.
            close(in[1]);
            close(out[0]);
        } else {
            close(in[0]);
            close(out[1]);
            to_program = in[1];
            from_program = out[0];
        }
    }
    if (pid == 0) {
        char byte;
        // The child's copy must go first: otherwise the read below would wait for ever if the
        // parent died without writing.
        close(go[1]);
        if (read(go[0], &byte, 1) != 1)
            _exit(126);
        close(go[0]);
        if (options.nonblocking_input)
            fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
        if (options.nonblocking_output)
            fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        if (options.terminal) {
            // As a shell runs a job: in a process group of its own, in the
            // foreground of the terminal, so that it can be stopped.
            signal(SIGTTOU, SIG_IGN);
            // Parent and child both set the process group and the foreground, so it is done
            // whichever of them runs first. The one that comes second may be in the background by
            // then, and tcsetpgrp would stop it if SIGTTOU were not ignored.
            pid_t job = fork();
            if (job == 0) {
                setpgid(0, 0);
                tcsetpgrp(0, getpid());
                // An ignored signal stays ignored through execve, so the default is put back for
                // the program.
                signal(SIGTTOU, SIG_DFL);
                execve(program.c_str(), c.argv.data(), c.envp.data());
                _exit(127);
            }
            setpgid(job, job);
            tcsetpgrp(0, job);
            // This process leads the terminal's session and stays until the job has ended; its
            // exit would hang the terminal up. A stopped job does not count as ended, so the wait
            // outlasts stop and continue.
            _exit(wait_status(job));
        }
        execve(program.c_str(), c.argv.data(), c.envp.data());
        _exit(127);
    }
    if (options.terminal) {
        slave_name = ptsname(from_program);
        // O_NOCTTY keeps this from becoming the test's own controlling terminal.
        int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        tcgetattr(slave, &before);
        close(slave);
    }
    close(go[0]);
    if (write(go[1], "g", 1) != 1)
        throw std::runtime_error("cannot start the program");
    close(go[1]);
    RunResult result;
    size_t typed = 0;
    size_t signalled = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        // Counted over all the output so far, so a cue split between two reads is still found.
        size_t cues = options.cue.empty() ? 0 : count_of(result.out, options.cue);
        // Pasted input goes in at once, after the first cue if there is one. A write may take only
        // a part, so the loop goes on from where it ended.
        if (options.pasted && typed == 0 && (options.cue.empty() || cues > 0)) {
            for (size_t n; typed < options.input.size(); typed += n) {
                ssize_t w = write(to_program, options.input.data() + typed, options.input.size() - typed);
                if (w < 0)
                    throw std::runtime_error("cannot paste the input");
                n = size_t(w);
            }
        } else if (typed < options.input.size() && cues > typed) {
            // The key at index typed needs typed + 1 cues: the first waits for one, the second for
            // two. If the write fails, the same key is tried again on the next pass.
            if (write(to_program, &options.input[typed], 1) == 1)
                typed++;
        } else if (signalled < options.signals.size() && typed == options.input.size() && cues > typed) {
            int sig = options.signals[signalled++];
            // The child is only the helper here; the program leads the terminal's foreground
            // group, and that group's number is its process id.
            pid_t job = options.terminal ? tcgetpgrp(from_program) : pid;
            kill(job, sig);
            // Until the program has acted on it: stopped, for a stop.
            bool stop = sig == SIGTSTP || sig == SIGSTOP || sig == SIGTTIN || sig == SIGTTOU;
            // Waits at least 5 times 20 ms for any signal, and for a stop until /proc shows the
            // program stopped, at most 100 times or two seconds.
            for (int i = 0; i < 100 && (i < 5 || (stop && !stopped(job))); i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
            if (stop && options.shell_takes_the_terminal && slave >= 0)
                tcsetattr(slave, TCSANOW, &before);
            termios now{};
            // ICANON is the flag of line mode; raw mode has it off.
            result.cooked_after.push_back(slave >= 0 && tcgetattr(slave, &now) == 0 && (now.c_lflag & ICANON));
            if (slave >= 0)
                close(slave);
        } else if (!options.terminal && typed == options.input.size() && to_program >= 0) {
            // Only for pipes. On a terminal this is also the descriptor that is read, and closing
            // it would hang the terminal up.
            close(to_program);   // the end of the keys
            to_program = -1;
        }
        struct pollfd p = {from_program, POLLIN, 0};
        // Waits at most 20 ms, so keys, signals and the deadline get their turn while the program
        // is silent.
        if (poll(&p, 1, 20) > 0) {
            char buf[4096];
            ssize_t n = read(from_program, buf, sizeof buf);
            // A pipe ends with 0; a pseudo-terminal whose other side is closed gives an error.
            // Both mean that no more will come.
            if (n <= 0)
                break;   // the program, and on a terminal the terminal, are gone
            result.out.append(buf, size_t(n));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << program << " did not end:\n" << result.out;
            break;
        }
    }
    if (options.terminal) {
        // The terminal's settings outlive the program while this side is open.
        int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        termios after{};
        result.terminal_restored = slave >= 0 && tcgetattr(slave, &after) == 0 && same_settings(before, after);
        close(slave);
    }
    if (to_program >= 0 && to_program != from_program)
        close(to_program);
    close(from_program);
    result.status = wait_status(pid);
    return result;
}

}  // namespace

RunningCommand::~RunningCommand() = default;

// Input and output are files, not pipes, so a run never blocks because nobody reads from it, and
// many can go on side by side unattended.
std::unique_ptr<RunningCommand> start_command(const std::string& program, const std::vector<std::string>& args,
                                              const RunOptions& options)
{
    auto running = std::make_unique<RunningCommand>();
    ScratchDir& io = running->io;
    write_file(io / "stdin", options.input);
    running->out_path = options.stdout_path.empty() ? io / "stdout" : options.stdout_path;
    // With a stdout_path of the caller's own, finish_command leaves out empty and the caller looks
    // at the file.
    running->captured = options.stdout_path.empty();
    Command c;
    prepare(c, program, args, options);
    running->pid = fork();
    if (running->pid == 0) {
        // The files are opened before the change of directory, so a relative stdout_path counts
        // from the test's directory, not from options.cwd.
        int in = open((io / "stdin").c_str(), O_RDONLY);
        int out = open(running->out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((io / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        execve(program.c_str(), c.argv.data(), c.envp.data());
        // As in a shell, 127 says that the program could not be executed, and 126 above that the
        // run could not be set up.
        _exit(127);
    }
    return running;
}

RunResult finish_command(RunningCommand& running)
{
    RunResult result;
    // Reaped before the files are read, so that they hold all the program wrote.
    result.status = wait_status(running.pid);
    if (running.captured)
        result.out = read_file(running.out_path);
    result.err = read_file(running.io / "stderr");
    return result;
}

RunResult run_command(const std::string& program, const std::vector<std::string>& args, const RunOptions& options)
{
    if (options.terminal || !options.cue.empty() || options.pasted) {
        Command c;
        prepare(c, program, args, options);
        return run_interactive(program, c, options);
    }
    // The temporary lives until the end of this statement, so its scratch directory is still there
    // while finish_command reads from it.
    return finish_command(*start_command(program, args, options));
}
