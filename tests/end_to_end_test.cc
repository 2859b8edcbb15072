// The real binary, run in scratch directories.

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_support.h"

namespace {

// The whole output is compared, so the run must also print no warning before the maxim and no
// colour codes to a pipe.
TEST(EndToEnd, ADefaultRunShowsOneMaximFromTheDictionaryHere)
{
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    RunResult r = zeto({}, {.cwd = dir.path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, fixed_screen);
}

TEST(EndToEnd, TheDictionaryIsLookedForUnderThePrefix)
{
    ScratchDir dir;
    ScratchDir home;
    write_file(home / "ZETO91.DIC", fixed_dictionary());
    struct Row {
        const char* what;
        std::string prefix;
        std::string file;   // where the dictionary is, under home
        int status;
    };
    // The prefix and the file name are simply joined: home/pre finds home/preZETO91.DIC, while
    // home without its slash names a file beside the directory, not in it. The last two rows do
    // have a dictionary in home and must still miss it.
    for (const Row& row : {Row{"a prefix with its slash", home.path + "/", "ZETO91.DIC", 0},
                           Row{"a prefix is joined as it is", home.path + "/pre", "preZETO91.DIC", 0},
                           Row{"a prefix without its slash finds nothing", home.path, "ZETO91.DIC", 1},
                           Row{"no prefix", "", "ZETO91.DIC", 1}}) {
        write_file(home / row.file, fixed_dictionary());
        // The run starts in a directory without a dictionary, so only the prefix can supply one.
        RunResult r = zeto({}, {.cwd = dir.path, .env = {{"ZETOENV", row.prefix}}});
        EXPECT_EQ(r.status, row.status) << row.what;
        EXPECT_EQ(r.out, row.status == 0 ? fixed_screen : not_found) << row.what;
    }
}

TEST(EndToEnd, APrefixLongerThanAFileNameIsUsedWhole)
{
    ScratchDir dir;
    // Each component has 200 bytes, within the 255 a single name may have, but together they go
    // past that length.
    const std::string home = dir.path + "/" + std::string(200, 'h') + "/" + std::string(200, 'i') + "/";
    std::filesystem::create_directories(home);
    write_file(home + "ZETO91.DIC", fixed_dictionary());
    const RunOptions options{.cwd = dir.path, .env = {{"ZETOENV", home}}};

    // The order of the three runs matters: /a writes the first record straight to the collection,
    // the plain run parks a second one, and /A moves that one over, which leaves two records and
    // no temporary file.
    RunResult r = zeto({"/a"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, fixed_screen) << "the dictionary under the prefix";
    EXPECT_EQ(read_file(home + "ZETO91.DAT"), fixed_record);

    EXPECT_EQ(zeto({}, options).status, 0);
    // The first line of the temporary file names the collection given with /f. It is empty here
    // because none was given.
    EXPECT_EQ(read_file(home + "$$ZETO91.TMP"), "\r\n" + fixed_record);
    r = zeto({"/A"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cp932("\n見よ、格言集 ") + home + "ZETO91.DAT" + cp932(" 。それは魂の故郷。\n"));
    EXPECT_EQ(read_file(home + "ZETO91.DAT"), fixed_record + fixed_record);
    EXPECT_FALSE(file_exists(home + "$$ZETO91.TMP"));
}

TEST(EndToEnd, TheDictionaryHereWinsOverThePrefix)
{
    ScratchDir dir;
    ScratchDir home;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    // This dictionary has a class without words, so reading it would end the run with status 1. A
    // maxim therefore shows that the one here was used.
    write_file(home / "ZETO91.DIC", "broken\n*\n*\n");
    RunResult r = zeto({}, {.cwd = dir.path, .env = {{"ZETOENV", home.path + "/"}}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, fixed_screen);
}

TEST(EndToEnd, DictionaryErrorsEndTheRunWithTheirMessage)
{
    struct Row {
        const char* what;
        std::string dictionary;   // empty: none at all
        std::string message;
    };
    // Eight filled classes, the last being the templates. The row that adds a ninth marker and an
    // entry then fails for that entry and not for an empty class.
    const std::string eight = "*\na\n*\nb\n*\nc\n*\nd\n*\ne\n*\nf\n*\ng\n*\nt\n";
    for (const Row& row : {
             Row{"no dictionary", "", not_found},
             Row{"a class without words", "*\na\n*\n*\n", empty_class},
             Row{"no templates", "*\na\n*\nb\n*\nc\n*\nd\n*\ne\n*\nf\n*\ng\n", empty_class},
             Row{"an entry after the ninth marker", eight + "*\nx\n", faulty},
         }) {
        ScratchDir dir;
        // An empty string means that no file is written, which gives the not-found message. A file
        // that exists but is empty is another case and gives the empty-class message.
        if (!row.dictionary.empty())
            write_file(dir / "ZETO91.DIC", row.dictionary);
        RunResult r = zeto({}, {.cwd = dir.path});
        EXPECT_EQ(r.status, 1) << row.what;
        EXPECT_EQ(r.out, row.message) << row.what;
    }
}

TEST(EndToEnd, TheBundledDictionariesMakeMaxims)
{
    struct Row {
        const char* what;
        std::string dictionary;
        bool prefix_is_build;   // else the scratch directory
        const char* title;
    };
    // Named by its path, a run parks its maxim in the scratch directory, not
    // beside the sample; named alone, a dictionary is found under the prefix,
    // as the installed program finds it in its data directory.
    for (const Row& row : {Row{"the sample by its path", ZETO91_SAMPLE_DIR "ZETO91.DIC", false, "★ 今日の格言 ★"},
                           Row{"the second by its path", ZETO91_SAMPLE_DIR "OFFICE.DIC", false, "★ 本日の社訓 ★"},
                           Row{"the second by its name", "OFFICE.DIC", true, "★ 本日の社訓 ★"}}) {
        ScratchDir dir;
        // The names are joined without a slash between them, so ZETO91_SAMPLE_DIR must end with
        // its own.
        std::string prefix = row.prefix_is_build ? std::string(ZETO91_SAMPLE_DIR) : dir.path + "/";
        RunResult r = zeto({"/n", row.dictionary}, {.cwd = dir.path, .env = {{"ZETOENV", prefix}}});
        EXPECT_EQ(r.status, 0) << row.what;
        std::string head = "\n" + cp932(row.title) + "\n\n  ";
        EXPECT_EQ(r.out.substr(0, head.size()), head) << row.what;
        // The maxim runs from the end of the head to the next blank line. Without that blank line
        // the length below would be worked out from npos, so the check after this stops the test.
        size_t maxim_end = r.out.find("\n\n", head.size());
        ASSERT_NE(maxim_end, std::string::npos) << row.what;
        // The limit counts bytes: a kanji takes two in code page 932, so 76 bytes hold 38 of them.
        // The indent of two spaces belongs to the head and is not counted.
        EXPECT_LE(maxim_end - head.size(), 76u) << row.what;
        EXPECT_EQ(r.out.back(), '\n') << row.what;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << row.what << ": no colour on a pipe";
    }
    // Without /n the single maxim is parked under the prefix.
    ScratchDir dir;
    // The dictionary is named by its path while the prefix is the scratch directory, so the
    // temporary file follows the prefix and not the dictionary.
    RunResult r = zeto({ZETO91_SAMPLE_DIR "ZETO91.DIC"}, {.cwd = dir.path, .env = {{"ZETOENV", dir.path + "/"}}});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(file_exists(dir / "$$ZETO91.TMP"));
}

}  // namespace

namespace {

const std::string help_utf8 =
    "\n格言自動生成 Ver 3.10 の世界へようこそ！\n"
    "起動方法: ZETO91 [オプション] [辞書ファイル]\n\n"
    "オプション: /e            エンドレス・モード\n"
    "            /l            １行制限解除モード\n"
    "            /fFILENAME    格言集用ファイルのファイルネーム\n"
    "            /a            格言集にすべて記録\n"
    "            /n            格言集を作らない\n"
    "            /A            アペンド出力モード\n"
    "            /c            有色表示抑制\n"
    "            /r[0-9]       乱数頻度の変更\n"
    "            /h            このヘルプを表示\n\n"
    "何も指定しないときの辞書は ZETO91.DIC\n"
    "                  格言集は ZETO91.DAT になっています。\n";

TEST(EndToEnd, HelpText)
{
    ScratchDir dir;
    std::string help = cp932(help_utf8);
    // 表 is 0x95 0x5C: its second byte must stay a plain byte.
    ASSERT_NE(help.find("\x95\x5C\x8E\xA6"), std::string::npos);
    // Either case of the letter, a question mark, a slash or a dash will do, and in -?x the
    // character after the question mark is ignored.
    for (const char* option : {"/h", "-h", "/H", "/?", "-?x"}) {
        // Help ends the reading of options at once: the unknown /x after it brings no complaint
        // and the /e before it starts nothing. There is no dictionary here or under the prefix, so
        // the help must not need one.
        RunResult r = zeto({"/e", option, "/x"}, {.cwd = dir.path, .env = {{"ZETOENV", "/nowhere/"}}});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.out, help) << option;
    }
    // With the order turned round, /x is met first. The same help follows, but after the message
    // and with status 1.
    RunResult r = zeto({"/x", "/h"}, {.cwd = dir.path});
    EXPECT_EQ(r.status, 1) << "an unknown option is a failure";
    EXPECT_EQ(r.out, bad_option + help);
    EXPECT_FALSE(file_exists(dir / "$$ZETO91.TMP")) << "the help opens nothing";
}

// The palette's colours as the DOS console showed them, by what they colour,
// on a terminal that shows colour.
TEST(EndToEnd, EachTextComesInItsColour)
{
    Scene scene;
    RunOptions options = scene.options("aq");
    options.terminal = true;
    // Each key is sent only once the cue has appeared in the output. The blue escape opens the
    // prompt, so no key arrives before the program asks for it.
    options.cue = "\x1b[34m";
    RunResult r = zeto({"/e"}, options);
    EXPECT_EQ(r.status, 0);
    // The terminal shows each line feed as CR LF.
    auto shown = [](std::string text) {
        // After the insertion the line feed stands one place further on, so the search must go on
        // two places from where it was found. One place would find the same line feed again and
        // never end.
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
            text.insert(at, "\r");
        return text;
    };
    struct Row {
        const char* what;
        std::string escape;
        std::string text;
    };
    // Escape and text are searched for as one string, so the colour must come directly before the
    // text it belongs to.
    for (const Row& row : {
             Row{"the title, yellow", "\x1b[33m", "\n" + cp932("題名") + "\n\n"},
             Row{"the maxim, cyan", "\x1b[36m", "  " + fixed_maxim + "\n\n"},
             Row{"the attribution, magenta", "\x1b[35m", std::string(20, ' ') + fixed_attribution + "\n"},
             Row{"the prompt, blue", "\x1b[34m", cp932("\n\n      何かキーを押してください。\n\n")},
             Row{"the kept maxim's confirmation, green", "\x1b[32m", cp932("      嗚呼、目から鱗が…。\n")},
             Row{"the closing words, green", "\x1b[32m", cp932("\nご利用頂きありがとうございました。\n")},
         })
        EXPECT_NE(r.out.find(row.escape + shown(row.text)), std::string::npos) << row.what;
    // The white escape has five bytes and the reset four, which makes the nine compared.
    EXPECT_EQ(r.out.substr(r.out.size() - 9), "\x1b[37m\x1b[0m") << "white last, then the terminal's own colour";
    // Two maxims of three colours, two prompts, the confirmation, the
    // closing words, the last and the reset: no other escape.
    EXPECT_EQ(count_of(r.out, "\x1b["), 12u);
}

TEST(EndToEnd, ADictionaryNamedLastIsLookedForHereAndUnderThePrefix)
{
    ScratchDir dir;
    ScratchDir home;
    // The dictionary is only under the prefix, so the first run must look here, miss it and go on
    // to the prefix.
    write_file(home / "mine.dic", fixed_dictionary());
    RunResult r = zeto({"/c", "mine.dic"}, {.cwd = dir.path, .env = {{"ZETOENV", home.path + "/"}}});
    EXPECT_EQ(r.status, 0);
    // With /c last, mine.dic is not taken as the dictionary. The run looks for ZETO91.DIC, which
    // is in neither directory.
    r = zeto({"mine.dic", "/c"}, {.cwd = dir.path, .env = {{"ZETOENV", home.path + "/"}}});
    EXPECT_EQ(r.status, 1) << "not last: the default dictionary is looked for";
    EXPECT_EQ(r.out, not_found);
}

// The last argument, when it starts with a slash: a dictionary when it is
// a file there or has the shape of a path, else an option.
TEST(EndToEnd, TheLastArgumentIsTheDictionaryOnlyWhenItNamesOne)
{
    ScratchDir dir;
    write_file(dir / "ZETO91.DIC", fixed_dictionary());
    write_file(dir / "mine.dic", fixed_dictionary());
    const std::string help_start = cp932("\n格言自動生成 Ver ");
    struct Row {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string out_start;
    };
    for (const Row& row : {
             // /tmp exists but is a directory with a single component, so it is read as an option
             // and refused. The mistyped path has the shape of a path and gets the not-found
             // message instead of the help. A second slash alone does not make a path: /e/a and
             // /fa/b remain options, and the default dictionary is used.
             Row{"a bare slash", {"/"}, 1, bad_option + help_start},
             Row{"a directory of one component", {"/tmp"}, 1, bad_option + help_start},
             Row{"a mistyped absolute path", {"/n", "/zeto91-nothing/missing.dic"}, 1, not_found},
             Row{"a missing file in a scratch directory", {"/n", dir / "nosuch.dic"}, 1, not_found},
             Row{"a file by its absolute path", {"/n", "/c", dir / "mine.dic"}, 0, fixed_screen},
             Row{"an option with a slash in it", {"/n", "/c", "/e/a"}, 0, fixed_screen},
             Row{"a collection name with slashes", {"/n", "/c", "/fa/b"}, 0, fixed_screen},
             Row{"the help", {"/h"}, 0, help_start},
         }) {
        RunResult r = zeto(row.args, {.cwd = dir.path, .env = {{"ZETOENV", dir.path + "/"}}});
        EXPECT_EQ(r.status, row.status) << row.what;
        // Only the start is compared, since the rest of the help may follow a message and endless
        // mode goes on after its first maxim.
        EXPECT_EQ(r.out.substr(0, row.out_start.size()), row.out_start) << row.what;
    }
}

// What a run that succeeded showed.
std::string shown_by(const RunResult& r)
{
    // A fatal ASSERT cannot stand in a function that returns a value, so a failed run is noted
    // here and its output is still returned.
    EXPECT_EQ(r.status, 0);
    return r.out;
}

// Every run a maxim of its own: runs one after the other, or started
// together, are seeded apart.
TEST(EndToEnd, RunsOneAfterAnotherShowMaximsOfTheirOwn)
{
    // The fixed dictionary would show the same maxim each time, so the scene is made without it
    // and the sample takes its place.
    Scene scene(WITHOUT_DICTIONARY);
    write_file(scene.here / "ZETO91.DIC", read_file(ZETO91_SAMPLE_DIR "ZETO91.DIC"));
    std::set<std::string> maxims;
    for (int i = 0; i < 100; i++)
        maxims.insert(shown_by(scene.run({"/n", "/c"})));
    // Chance may repeat a maxim, so five repeats in 100 are allowed. A seed that changed only once
    // a second would give the same maxim to all runs within that second and fall well short.
    EXPECT_GE(maxims.size(), 95u);
}

TEST(EndToEnd, RunsStartedTogetherShowMaximsOfTheirOwn)
{
    Scene scene(WITHOUT_DICTIONARY);
    write_file(scene.here / "ZETO91.DIC", read_file(ZETO91_SAMPLE_DIR "ZETO91.DIC"));
    int all_distinct = 0;
    for (int attempt = 0; attempt < 20; attempt++) {
        std::vector<std::unique_ptr<RunningCommand>> runs;
        // The four runs are started before any is waited for, so their start times lie close
        // together, where seeds taken from the clock alone could agree.
        for (int i = 0; i < 4; i++)
            runs.push_back(start_command(ZETO91_BINARY, {"/n", "/c"}, scene.options()));
        std::set<std::string> maxims;
        for (auto& run : runs)
            maxims.insert(shown_by(finish_command(*run)));
        // The comparison adds 1 when the four maxims differ and 0 otherwise. The set is new for
        // each attempt, so a maxim seen in an earlier attempt does not count as a repeat.
        all_distinct += maxims.size() == 4;
    }
    // One attempt in 20 may hold a repeat by chance; seeds shared between runs would spoil more
    // than that.
    EXPECT_GE(all_distinct, 19);
}

}  // namespace
