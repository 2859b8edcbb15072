// Times whole runs of programs, alternating between them round by round so
// that the machine's ups and downs fall on all alike.
//
//   zeto91_startup_timer [--terminal] ROUNDS DIR NAME=COMMAND...
//
// Each COMMAND (split at spaces) runs in DIR with standard output on
// /dev/null, or with --terminal on a pseudo-terminal whose screen the timer
// reads, and standard input from /dev/null.  Prints, for each, the
// median wall time and the median and largest peak resident memory.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

struct Program {
    std::string name;
    std::vector<std::string> words;
    std::vector<double> micros;
    std::vector<long> rss_kb;
};

double now_us()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

int terminal = -1;        // the pseudo-terminal's program side, or -1
int terminal_screen = -1;

void drain_screen()
{
    char buf[4096];
    struct pollfd p = {terminal_screen, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && read(terminal_screen, buf, sizeof buf) > 0) {
    }
}

void run(Program& p, const char* dir)
{
    std::vector<char*> argv;
    for (std::string& w : p.words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    double start = now_us();
    pid_t pid = fork();
    if (pid == 0) {
        int null_in = open("/dev/null", O_RDONLY);
        int null_out = terminal >= 0 ? terminal : open("/dev/null", O_WRONLY);
        if (null_in < 0 || null_out < 0 || dup2(null_in, 0) < 0 || dup2(null_out, 1) < 0 || chdir(dir) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status;
    rusage usage;
    if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", p.name.c_str());
        std::exit(1);
    }
    p.micros.push_back(now_us() - start);
    if (terminal >= 0)
        drain_screen();
    p.rss_kb.push_back(usage.ru_maxrss);
}

template <typename T>
T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--terminal") == 0) {
        struct winsize size = {40, 100, 0, 0};
        if (openpty(&terminal_screen, &terminal, nullptr, nullptr, &size) != 0) {
            std::perror("openpty");
            return 1;
        }
        argv++;
        argc--;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s [--terminal] ROUNDS DIR NAME=COMMAND...\n", argv[0]);
        return 2;
    }
    int rounds = std::atoi(argv[1]);
    const char* dir = argv[2];
    std::vector<Program> programs;
    for (int i = 3; i < argc; i++) {
        const char* eq = std::strchr(argv[i], '=');
        if (!eq)
            return 2;
        Program p;
        p.name.assign(argv[i], size_t(eq - argv[i]));
        std::string command = eq + 1;
        for (size_t at = 0; at < command.size();) {
            size_t end = command.find(' ', at);
            if (end == std::string::npos)
                end = command.size();
            if (end > at)
                p.words.push_back(command.substr(at, end - at));
            at = end + 1;
        }
        programs.push_back(p);
    }
    for (int r = 0; r < rounds; r++)
        for (Program& p : programs)
            run(p, dir);
    std::printf("%-28s %12s %14s %12s\n", "program", "median ms", "median RSS KB", "max RSS KB");
    for (const Program& p : programs)
        std::printf("%-28s %12.3f %14ld %12ld\n", p.name.c_str(), median(p.micros) / 1000, median(p.rss_kb),
                    *std::max_element(p.rss_kb.begin(), p.rss_kb.end()));
    if (programs.size() >= 2)
        std::printf("ratio %s / %s: %.2f\n", programs[0].name.c_str(), programs.back().name.c_str(),
                    median(programs[0].micros) / median(programs.back().micros));
    return 0;
}
