// Endless mode on a real terminal: the program runs in a tmux pane, keys are
// typed with send-keys and the screen is read with capture-pane.

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_support.h"

namespace {

const char* const tmux_program = "/usr/bin/tmux";

// A tmux server of the test's own, with one detached session that runs session.sh. The script must
// be in the directory before the constructor runs, as the session starts it at once.
struct Tmux {
    // The process id in the socket name keeps this server apart from one the user has running and
    // from other test processes.
    explicit Tmux(const ScratchDir& scratch) : dir(scratch), socket("zeto91-test-" + std::to_string(getpid()))
    {
        RunResult r = tmux({"new-session", "-d", "-s", "t", "-x", "120", "-y", "60",
                            "env LC_ALL=C.UTF-8 sh " + dir / "session.sh"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // Ends the server and the session in it, even when an ASSERT has left the test early.
    ~Tmux() { tmux({"kill-server"}); }

    RunResult tmux(std::vector<std::string> args)
    {
        // These are options of tmux itself and must come before the subcommand: -u for UTF-8, -L
        // for the socket.
        args.insert(args.begin(), {"-u", "-L", socket});
        return run_command(tmux_program, args, {.cwd = dir.path});
    }

    // tmux reads names such as "Up", "C-c" and "Escape" as keys; other text is typed as its
    // characters.
    void keys(const std::string& key) { tmux({"send-keys", "-t", "t", key}); }

    // "-S -" starts at the beginning of the scroll-back, so text that has left the visible screen
    // is still counted. The test relies on this when it waits for the eighth prompt.
    std::string screen() { return tmux({"capture-pane", "-p", "-t", "t", "-S", "-"}).out; }

    // Waits until the screen shows text at least n times.
    bool wait_for(const std::string& text, size_t n = 1)
    {
        // 200 looks with 50 ms between them: ten seconds, and the time the captures take.
        for (int i = 0; i < 200; i++) {
            if (count_of(screen(), text) >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Only a reference: the directory must be declared before the Tmux object, so that it is
    // removed after the server is gone.
    const ScratchDir& dir;
    std::string socket;
};

TEST(Terminal, EndlessModeOnATerminal)
{
    ASSERT_TRUE(file_exists(tmux_program)) << "the terminal test needs tmux (apt-get install tmux)";
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    std::string zeto = ZETO91_BINARY;
    // Runs the program three times and saves the terminal's settings before the first, after the
    // second and after the third. For the third, sh writes its own process id and then becomes the
    // program by exec, so zeto.pid names the program itself. The sleep keeps the pane open while
    // the last lines are read.
    write_file(dir / "session.sh", "cd " + dir.path +
                                       "\n"
                                       "stty -a > before.txt\n" +
                                       zeto + " /e; echo status1=$?\n" + zeto +
                                       " /e; echo status2=$?\n"
                                       "stty -a > after-q.txt\n"
                                       "sh -c 'echo $$ > zeto.pid; exec " +
                                       zeto +
                                       " /e'; echo status3=$?\n"
                                       "stty -a > after-term.txt\n"
                                       "echo finished\n"
                                       "sleep 60\n");
    Tmux term(dir);
    const std::string prompt = "何かキーを押してください。";

    // The prompts are counted over the whole session: one at the start, 2 after "@", 3 after
    // Ctrl-C, 6 after the three bytes of the arrow key, then 7 and 8 as the second and third runs
    // begin.
    ASSERT_TRUE(term.wait_for(prompt)) << term.screen();
    std::string screen = term.screen();
    EXPECT_NE(screen.find("題名"), std::string::npos) << "Japanese reads as UTF-8:\n" << screen;
    EXPECT_NE(screen.find("  猫は夜に眠るのだ。"), std::string::npos) << screen;
    EXPECT_NE(screen.find("                    ――夜に"), std::string::npos) << screen;

    // Keys are not echoed; Ctrl-C and an arrow key are keys like any other.
    term.keys("@");
    ASSERT_TRUE(term.wait_for(prompt, 2)) << term.screen();
    term.keys("C-c");
    ASSERT_TRUE(term.wait_for(prompt, 3)) << term.screen();
    term.keys("Up");   // ESC [ A: three keys, none of them a quit
    ASSERT_TRUE(term.wait_for(prompt, 6)) << term.screen();
    // An echoed key would have left its "@" somewhere on the screen.
    EXPECT_EQ(term.screen().find('@'), std::string::npos);
    // A lone ESC quits, unlike the ESC that begins the arrow key's sequence.
    term.keys("Escape");
    ASSERT_TRUE(term.wait_for("status1=0")) << term.screen();
    EXPECT_TRUE(term.wait_for("ご利用頂きありがとうございました。"));

    ASSERT_TRUE(term.wait_for(prompt, 7)) << term.screen();
    term.keys("q");
    ASSERT_TRUE(term.wait_for("status2=0")) << term.screen();

    ASSERT_TRUE(term.wait_for(prompt, 8)) << term.screen();
    // The eighth prompt comes from the program after the exec, so the file is complete by now.
    int pid = std::stoi(read_file(dir / "zeto.pid"));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    // 143 is 128 + 15, the shell's number for an end by SIGTERM.
    ASSERT_TRUE(term.wait_for("status3=143")) << term.screen();
    ASSERT_TRUE(term.wait_for("finished")) << term.screen();

    std::string before = read_file(dir / "before.txt");
    // Without this, three empty files would pass for restored settings.
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_file(dir / "after-q.txt"), before) << "restored after q";
    EXPECT_EQ(read_file(dir / "after-term.txt"), before) << "restored after SIGTERM";
}

}  // namespace

namespace {

// Endless mode on a pseudo-terminal, ended or stopped by signals.
RunOptions endless_on_a_terminal(const ScratchDir& dir, const std::string& keys, std::vector<int> signals)
{
    // Each key is typed after a prompt of its own, and the signals follow once a further prompt
    // has come. With no keys the first signal is sent after the first prompt.
    RunOptions options{.cwd = dir.path, .input = keys};
    options.terminal = true;
    options.cue = ESC + "[34m";   // the prompt's colour
    options.signals = std::move(signals);
    return options;
}

TEST(Terminal, EverySignalThatEndsTheProgramGivesTheTerminalBack)
{
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGABRT,
                    SIGVTALRM, SIGRTMIN + 1}) {
        RunResult r = zeto({"/e", "/n"}, endless_on_a_terminal(dir, "", {sig}));
        // Holds only if the signal itself ended the program, or if it exited with that same
        // number.
        EXPECT_EQ(r.status, 128 + sig) << strsignal(sig);
        EXPECT_TRUE(r.terminal_restored) << strsignal(sig);
        // The last four bytes put out must reset the colours, so the shell does not go on in the
        // prompt's colour.
        EXPECT_EQ(r.out.substr(r.out.size() - 4), ESC + "[0m") << strsignal(sig);
    }
}

TEST(Terminal, StoppedFromOutsideItGivesTheTerminalBackAndTakesItAgain)
{
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    RunResult r = zeto({"/e", "/n"}, endless_on_a_terminal(dir, "", {SIGTSTP, SIGCONT, SIGTERM}));
    EXPECT_EQ(r.status, 128 + SIGTERM);
    // One entry for each signal: line mode while stopped, raw mode again after SIGCONT, line mode
    // after the end.
    EXPECT_EQ(r.cooked_after, (std::vector<bool>{true, false, true})) << "stopped, continued, ended";
    EXPECT_TRUE(r.terminal_restored);

    // Whatever stopped it, the shell has had the terminal in line mode meanwhile.
    for (int stop : {SIGTSTP, SIGSTOP, SIGTTIN, SIGTTOU}) {
        RunOptions options = endless_on_a_terminal(dir, "", {stop, SIGCONT, SIGTERM});
        // After the stop the runner writes the first settings back, as a shell would. SIGSTOP
        // cannot be caught, so there the program has no chance to do it itself. The false after
        // SIGCONT shows that it sets raw mode anew.
        options.shell_takes_the_terminal = true;
        r = zeto({"/e", "/n"}, options);
        EXPECT_EQ(r.status, 128 + SIGTERM) << strsignal(stop);
        EXPECT_EQ(r.cooked_after, (std::vector<bool>{true, false, true})) << strsignal(stop);
        EXPECT_TRUE(r.terminal_restored) << strsignal(stop);
    }
}

TEST(Terminal, KeysComeAlsoFromATerminalLeftNonBlocking)
{
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    RunOptions options = endless_on_a_terminal(dir, "xq", {});
    options.nonblocking_input = true;
    RunResult r = zeto({"/e", "/n"}, options);
    EXPECT_EQ(r.status, 0);
    // One prompt before "x" and one before "q". A read that finds no key yet must not pass for the
    // end of the input, which would end the run after the first prompt.
    EXPECT_EQ(count_of(r.out, ESC + "[34m"), 2u) << "a maxim a key, not an end at once";
    EXPECT_TRUE(r.terminal_restored);
}

// Output that cannot take a write at once is waited for: a thousand keys
// pasted into a terminal left non-blocking, or piped in, with the output a
// non-blocking pipe.
TEST(Terminal, OutputThatIsFullForAMomentIsWaitedFor)
{
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    const std::string keys = std::string(1000, 'a') + "q";
    for (bool terminal : {true, false}) {
        // A fresh directory for each round, so the count of 1000 records starts from nothing.
        ScratchDir home;
        RunOptions options{.cwd = dir.path, .env = {{"ZETOENV", home.path + "/"}}, .input = keys};
        options.terminal = terminal;
        options.cue = terminal ? ESC + "[34m" : "";   // on a terminal, the first prompt: raw mode is on
        options.pasted = true;
        // On a pseudo-terminal descriptors 0, 1 and 2 share one open file, so O_NONBLOCK set for
        // the input holds for the output too. With pipes they are separate, and the output is set
        // by itself.
        options.nonblocking_input = terminal;
        options.nonblocking_output = !terminal;
        RunResult r = zeto({"/e"}, options);
        const char* what = terminal ? "a terminal" : "a pipe";
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(count_of(read_file(home / "ZETO91.DAT"), fixed_record), 1000u) << what;
        EXPECT_EQ(count_of(r.out, cp932("ご利用頂きありがとうございました。")), 1u) << what;
        if (terminal) {
            EXPECT_TRUE(r.terminal_restored);
        }
    }
}

TEST(Terminal, AKeptMaximPastTheFileSizeLimitIsAnError)
{
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    RunOptions options = endless_on_a_terminal(dir, "a", {});
    // The limit is set in the shell and kept through exec. A write past it raises SIGXFSZ, which
    // by default would kill the program; status 1 shows that it reported the error instead.
    RunResult r = run_command("/bin/sh", {"-c", std::string("ulimit -f 0; exec ") + ZETO91_BINARY + " /e"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(cp932("格言集用ファイルに書き込めません！")), std::string::npos);
    EXPECT_TRUE(r.terminal_restored);
}

// Control bytes of the dictionary reach a terminal as text, not as commands.
TEST(Terminal, ControlBytesFromTheDictionaryAreShownNotObeyed)
{
    ScratchDir dir;
    // Each section offers only one distinct entry, so the output is the same whatever is drawn and
    // can be compared whole.
    write_file(dir / "ZETO91.DIC", dictionary_text("T\x1b]0;pwned\x07", {{"m"}, {"d"}, {"."}, {"w\x1b[2J"}, {"J"},
                                                                      {"q"}, {"r"}, {"n", "n"}}));
    RunOptions options{.cwd = dir.path};
    options.terminal = true;
    RunResult r = zeto({"/n", "/c"}, options);
    EXPECT_EQ(r.status, 0);
    // A control byte is shown as "^" and the character 0x40 above it: 0x1b becomes "^[" and 0x07
    // becomes "^G". The program's own line ends arrive as "\r\n".
    EXPECT_EQ(r.out, "\r\nT^[]0;pwned^G\r\n\r\n  w^[[2J.\r\n\r\n                    w^[[2J\r\n");
    // A pipe gets the bytes as they are.
    r = zeto({"/n", "/c"}, {.cwd = dir.path});
    EXPECT_EQ(r.out, "\nT\x1b]0;pwned\x07\n\n  w\x1b[2J.\n\n                    w\x1b[2J\n");
}

}  // namespace
