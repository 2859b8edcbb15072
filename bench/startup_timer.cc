// Times whole runs of programs, alternating between them round by round so
// that the machine's ups and downs fall on all alike, and compares them.
//
//   zeto91_startup_timer [--terminal] [--peak] [--instructions] [--any-status]
//                        [--input FILE] ROUNDS DIR NAME=COMMAND...
//                        [time:A/B[<=LIMIT | >=LIMIT] | peak:A/B[<=LIMIT] ...]
//
// Each COMMAND (split at spaces; words of the form VARIABLE=VALUE before
// the first set the program's environment, the first other word a path)
// runs in DIR with standard output on /dev/null, or with --terminal on a
// pseudo-terminal whose screen the timer reads, and standard input from
// /dev/null or FILE.  Prints, for each, the median wall time; with --peak,
// the median and largest peak resident memory; with --instructions, the
// median of the instructions it runs in user space.  The peak is the
// kernel's high-water mark of the program's resident memory (VmHWM), read
// while the program is stopped at its exit.  Instructions are counted by
// the processor's counter from the program's execve to its end, its
// children's included, as `perf stat -e instructions:u` counts them.
// Neither kind of run is timed: a traced run is made every fourth round,
// a counted one every second round (the traced runs are counted too).
// A run must end with status 0, unless --any-status is given.
//
// Before the first round every program's file is written out, dropped from
// the page cache and read back, so that all are cached alike: how a file
// came into the cache (written by the linker, copied, read) changes how
// fast it starts by several per cent.
//
// Every round runs each program once, in an order drawn for the round.
// A time:A/B comparison is the median of the rounds' ratios; a peak:A/B
// comparison the ratio of the median peaks.  Each is printed with its
// limit, if it has one.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

struct Program {
    std::string name;
    std::vector<std::string> environment;
    std::vector<std::string> words;
    std::vector<double> micros;
    std::vector<double> peak_kb;
    std::vector<double> instructions;
};

struct Comparison {
    std::string text;
    bool peak;
    size_t a, b;
    bool limited;
    bool at_most;
    double limit;
};

double now_us()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

int terminal = -1;   // the pseudo-terminal's program side, or -1
int terminal_screen = -1;
bool any_status = false;
const char* input = "/dev/null";

void drain_screen()
{
    char buf[4096];
    struct pollfd p = {terminal_screen, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && read(terminal_screen, buf, sizeof buf) > 0) {
    }
}

[[noreturn]] void failed(const Program& p)
{
    std::fprintf(stderr, "%s failed\n", p.name.c_str());
    std::exit(1);
}

// The program's file as a file read whole has it in the page cache.
void settle_in_cache(const Program& p)
{
    int fd = open(p.words[0].c_str(), O_RDONLY | O_CLOEXEC);
    // Dirty pages would stay: what the linker just wrote is written out first.
    if (fd < 0 || fdatasync(fd) != 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0)
        failed(p);
    static char buf[1 << 16];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
    }
    if (n < 0)
        failed(p);
    close(fd);
}

// The high-water mark of a live process's resident memory, in KiB.
double high_water_kb(pid_t pid)
{
    std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* f = std::fopen(path.c_str(), "r");
    char line[256];
    double kb = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::atof(line + 6);
    if (f)
        std::fclose(f);
    return kb;
}

// Waits for an untraced program's end, reading its screen meanwhile: a
// long output would fill the pseudo-terminal and stop it.
int wait_for(pid_t pid)
{
    if (terminal >= 0) {
        int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        struct pollfd both[2] = {{terminal_screen, POLLIN, 0}, {exited, POLLIN, 0}};
        while (exited >= 0 && poll(both, 2, -1) > 0 && !(both[1].revents & POLLIN))
            drain_screen();
        if (exited >= 0)
            close(exited);
    }
    int status;
    return waitpid(pid, &status, 0) == pid ? status : -1;
}

// Waits for a traced program's end, and reads its peak while it is stopped
// at its exit, its memory still its own.  Its stops tell nothing to a
// pidfd: the screen is read in between, every millisecond.
int wait_traced(pid_t pid, double& peak_kb)
{
    bool started = false;
    for (;;) {
        int status;
        pid_t got = waitpid(pid, &status, terminal >= 0 ? WNOHANG : 0);
        if (got == 0) {
            struct pollfd p = {terminal_screen, POLLIN, 0};
            if (poll(&p, 1, 1) > 0)
                drain_screen();
            continue;
        }
        if (got != pid)
            return -1;
        if (!WIFSTOPPED(status))
            return status;
        int signal = WSTOPSIG(status);
        if (!started && signal == SIGTRAP) {
            // The stop after execve: from here on, stop at the exit too.
            started = true;
            signal = 0;
            if (ptrace(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) != 0)
                return -1;
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            peak_kb = high_water_kb(pid);
            signal = 0;
        }
        if (ptrace(PTRACE_CONT, pid, 0, signal) != 0)
            return -1;
    }
}

// A counter of the user-space instructions of the process pid and its
// children, to start at its execve.
int instruction_counter(pid_t pid)
{
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.enable_on_exec = 1;
    attr.inherit = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    return static_cast<int>(syscall(SYS_perf_event_open, &attr, pid, -1, -1, PERF_FLAG_FD_CLOEXEC));
}

[[noreturn]] void cannot_count()
{
    std::fprintf(stderr,
                 "cannot count instructions (perf_event_open: %s): the kernel must let a user count the "
                 "instructions of his own processes in user space (kernel.perf_event_paranoid 2 or less) on "
                 "a processor whose counters it knows\n",
                 std::strerror(errno));
    std::exit(1);
}

struct Run {
    double micros;
    double peak_kb = -1;
    double instructions = -1;
};

// One run, timed, or traced for its peak memory, or counted, or both.
Run run(const Program& p, const char* dir, bool traced, bool counted)
{
    std::vector<char*> argv;
    for (const std::string& w : p.words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    // A counted child waits until its counter is open.
    int go[2] = {-1, -1};
    if (counted && pipe2(go, O_CLOEXEC) != 0)
        failed(p);
    Run result;
    double start = now_us();
    pid_t pid = fork();
    if (pid == 0) {
        int null_in = open(input, O_RDONLY);
        int null_out = terminal >= 0 ? terminal : open("/dev/null", O_WRONLY);
        if (null_in < 0 || null_out < 0 || dup2(null_in, 0) < 0 || dup2(null_out, 1) < 0 || chdir(dir) != 0)
            _exit(126);
        for (const std::string& e : p.environment)
            putenv(const_cast<char*>(e.c_str()));
        char byte;
        if (counted && (close(go[1]) != 0 || read(go[0], &byte, 1) != 1))
            _exit(126);
        if (traced && ptrace(PTRACE_TRACEME, 0, 0, 0) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int counter = -1;
    if (counted) {
        counter = pid < 0 ? -1 : instruction_counter(pid);
        if (counter < 0)
            cannot_count();
        close(go[0]);
        if (write(go[1], "", 1) != 1)
            failed(p);
        close(go[1]);
    }
    int status = pid < 0 ? -1 : traced ? wait_traced(pid, result.peak_kb) : wait_for(pid);
    result.micros = now_us() - start;
    if (status == -1 || !WIFEXITED(status) || (!any_status && WEXITSTATUS(status) != 0) ||
        WEXITSTATUS(status) >= 126 || (traced && result.peak_kb < 0))
        failed(p);
    if (counted) {
        uint64_t count;
        if (read(counter, &count, sizeof count) != sizeof count)
            cannot_count();
        close(counter);
        result.instructions = static_cast<double>(count);
    }
    if (terminal >= 0)
        drain_screen();
    return result;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

size_t index_of(const std::vector<Program>& programs, const std::string& name)
{
    for (size_t i = 0; i < programs.size(); i++)
        if (programs[i].name == name)
            return i;
    std::fprintf(stderr, "no program %s\n", name.c_str());
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    bool peak = false;
    bool counting = false;
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; at++) {
        if (std::strcmp(argv[at], "--terminal") == 0) {
            struct winsize size = {40, 100, 0, 0};
            if (openpty(&terminal_screen, &terminal, nullptr, nullptr, &size) != 0) {
                std::perror("openpty");
                return 1;
            }
        } else if (std::strcmp(argv[at], "--peak") == 0) {
            peak = true;
        } else if (std::strcmp(argv[at], "--instructions") == 0) {
            counting = true;
        } else if (std::strcmp(argv[at], "--any-status") == 0) {
            any_status = true;
        } else if (std::strcmp(argv[at], "--input") == 0 && at + 1 < argc) {
            input = argv[++at];
        } else {
            return 2;
        }
    }
    if (argc - at < 3) {
        std::fprintf(stderr, "usage: %s [--terminal] [--peak] [--instructions] [--any-status] [--input FILE] ROUNDS DIR "
                     "NAME=COMMAND... [COMPARISON...]\n",
                     argv[0]);
        return 2;
    }
    int rounds = std::atoi(argv[at]);
    const char* dir = argv[at + 1];
    std::vector<Program> programs;
    std::vector<std::string> comparisons_text;
    for (int i = at + 2; i < argc; i++) {
        std::string arg = argv[i];
        if (arg.rfind("time:", 0) == 0 || arg.rfind("peak:", 0) == 0) {
            comparisons_text.push_back(arg);
            continue;
        }
        size_t eq = arg.find('=');
        if (eq == std::string::npos)
            return 2;
        Program p;
        p.name = arg.substr(0, eq);
        std::string command = arg.substr(eq + 1);
        for (size_t from = 0; from < command.size();) {
            size_t end = command.find(' ', from);
            if (end == std::string::npos)
                end = command.size();
            std::string word = command.substr(from, end - from);
            if (!word.empty() && p.words.empty() && word.find('=') != std::string::npos)
                p.environment.push_back(word);
            else if (!word.empty())
                p.words.push_back(word);
            from = end + 1;
        }
        if (p.words.empty())
            return 2;
        programs.push_back(p);
    }
    std::vector<Comparison> comparisons;
    for (const std::string& text : comparisons_text) {
        size_t slash = text.find('/');
        size_t op = text.find_first_of("<>");
        bool limited = op != std::string::npos;
        if (!limited)
            op = text.size();
        if (slash == std::string::npos || op < slash)
            return 2;
        comparisons.push_back({text, text[0] == 'p', index_of(programs, text.substr(5, slash - 5)),
                               index_of(programs, text.substr(slash + 1, op - slash - 1)), limited,
                               limited && text[op] == '<', limited ? std::atof(text.c_str() + op + 2) : 0});
    }

    // The first round warms the caches and is not counted.  Each round
    // runs the programs in an order of its own: a program run after a large
    // one finds less of itself in the caches, and in a fixed order the same
    // program would always pay for it.  The orders repeat from run to run.
    std::vector<size_t> order(programs.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::minstd_rand shuffler(1);
    for (const Program& p : programs)
        settle_in_cache(p);
    for (int r = 0; r <= rounds; r++) {
        std::shuffle(order.begin(), order.end(), shuffler);
        for (size_t i : order) {
            double t = run(programs[i], dir, false, false).micros;
            if (r > 0)
                programs[i].micros.push_back(t);
        }
        bool traced = peak && r % 4 == 0;
        bool counted = counting && r % 2 == 0;
        if (traced || counted)
            for (size_t i : order) {
                Run one = run(programs[i], dir, traced, counted);
                if (traced)
                    programs[i].peak_kb.push_back(one.peak_kb);
                if (counted)
                    programs[i].instructions.push_back(one.instructions);
            }
    }

    std::printf("%-30s %10s %15s %12s %18s\n", "program", "median ms", "median peak KiB", "max peak KiB",
                "median instr.");
    for (const Program& p : programs) {
        std::printf("%-30s %10.3f", p.name.c_str(), median(p.micros) / 1000);
        if (peak)
            std::printf(" %15.0f %12.0f", median(p.peak_kb), *std::max_element(p.peak_kb.begin(), p.peak_kb.end()));
        else
            std::printf(" %15s %12s", "-", "-");
        if (counting)
            std::printf(" %18.0f\n", median(p.instructions));
        else
            std::printf(" %18s\n", "-");
    }
    for (const Comparison& c : comparisons) {
        const Program& a = programs[c.a];
        const Program& b = programs[c.b];
        double ratio;
        if (c.peak) {
            ratio = median(a.peak_kb) / median(b.peak_kb);
        } else {
            std::vector<double> ratios;
            for (size_t r = 0; r < a.micros.size(); r++)
                ratios.push_back(a.micros[r] / b.micros[r]);
            ratio = median(ratios);
        }
        const char* kind = c.peak ? "peak" : "time";
        if (!c.limited) {
            std::printf("     %-9s %s / %s = %.3f\n", kind, a.name.c_str(), b.name.c_str(), ratio);
            continue;
        }
        bool met = c.at_most ? ratio <= c.limit : ratio >= c.limit;
        std::printf("%s %-9s %s / %s = %.3f (target %s %.2f)\n", met ? "met " : "MISS", kind,
                    a.name.c_str(), b.name.c_str(), ratio, c.at_most ? "<=" : ">=", c.limit);
    }
    return 0;
}
