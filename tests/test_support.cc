#include "tests/test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <stdexcept>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.h"

std::string cp932(const std::string& utf8)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == (iconv_t)-1)
        throw std::runtime_error("no CP932 in iconv");
    std::string out(utf8.size() * 2 + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* o = out.data();
    size_t out_left = out.size();
    size_t r = iconv(cd, &in, &in_left, &o, &out_left);
    iconv_close(cd);
    if (r == (size_t)-1)
        throw std::runtime_error("not convertible to CP932: " + utf8);
    out.resize(out.size() - out_left);
    return out;
}

std::string read_file(const std::string& path)
{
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
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zeto91-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

ScratchDir::~ScratchDir()
{
    std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0)
        ADD_FAILURE() << "could not remove " << path;
}

ConsoleCapture::ConsoleCapture() : fd(memfd_create("console", MFD_CLOEXEC))
{
    if (fd < 0)
        throw std::runtime_error("memfd_create failed");
    const char* was = std::getenv("LC_ALL");
    std::string saved = was ? was : "";
    setenv("LC_ALL", "C", 1);
    console_open(fd);
    if (was)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

ConsoleCapture::~ConsoleCapture()
{
    console_open(1);
    close(fd);
}

std::string ConsoleCapture::take()
{
    console_flush();
    std::string out;
    char buf[4096];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, n);
    if (ftruncate(fd, 0) != 0)
        throw std::runtime_error("ftruncate failed");
    lseek(fd, 0, SEEK_SET);
    return out;
}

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

std::string one_word_dictionary()
{
    return dictionary_text(cp932("題"), {{cp932("猫")}, {cp932("眠る")}, {cp932("のだ。")}, {cp932("夜に")},
                                         {cp932("祖母")}, {cp932("白い")}, {cp932("そっと")},
                                         {cp932("mはnd"), cp932("――J")}});
}

namespace {

size_t occurrences(const std::string& haystack, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        n++;
    return n;
}

RunResult run_on_terminal(const std::string& program, char** argv, char** envp, const RunOptions& options)
{
    int master;
    struct winsize size = {40, 100, 0, 0};
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        execve(program.c_str(), argv, envp);
        _exit(127);
    }
    RunResult result;
    size_t typed = 0;
    bool signalled = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        size_t cues = options.cue.empty() ? 0 : occurrences(result.out, options.cue);
        if (typed < options.input.size() && cues > typed) {
            if (write(master, &options.input[typed], 1) == 1)
                typed++;
        } else if (options.signal && !signalled && typed == options.input.size() && cues > typed) {
            kill(pid, options.signal);
            signalled = true;
        }
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;   // EIO: the program and its terminal are gone
            result.out.append(buf, n);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << program << " did not end on its terminal:\n" << result.out;
            break;
        }
    }
    close(master);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

}  // namespace

RunResult run_command(const std::string& program, const std::vector<std::string>& args, const RunOptions& options)
{
    ScratchDir io;
    write_file(io / "stdin", options.input);
    std::string out_path = options.stdout_path.empty() ? io / "stdout" : options.stdout_path;

    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        std::string var = *e;
        std::string name = var.substr(0, var.find('='));
        if (name == "ZETOENV" || name == "LANG" || name.rfind("LC_", 0) == 0)
            continue;
        bool replaced = false;
        for (const auto& [n, v] : options.env)
            replaced |= n == name;
        if (!replaced)
            env.push_back(var);
    }
    for (const auto& [n, v] : options.env)
        if (!v.empty())
            env.push_back(n + "=" + v);

    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    if (options.terminal)
        return run_on_terminal(program, argv.data(), envp.data(), options);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open((io / "stdin").c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((io / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    RunResult result;
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (options.stdout_path.empty())
        result.out = read_file(out_path);
    result.err = read_file(io / "stderr");
    return result;
}
