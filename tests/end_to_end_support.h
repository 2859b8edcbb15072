#pragma once
// What the end-to-end tests share: running the real binary, and a
// dictionary that makes the same maxim every time.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_support.h"

const std::string ESC = "\x1b";

// The program's messages, as code page 932 bytes made here independently
// of its own texts.
const std::string not_found = cp932("ピンチパンチポ～ンチ！辞書が開かないよ～ん！\n");
const std::string empty_class = cp932("単語のない品詞があります\n");
const std::string too_many = cp932("単語の最大数を越えました。少し減らして下さい。\n");
const std::string faulty = cp932("辞書に不都合があります。\n");
const std::string bad_option = cp932("オプションの指定が違います。\n");
const std::string collection_not_opened = cp932("格言集用ファイルが開きません！\n");
const std::string collection_not_written = cp932("格言集用ファイルに書き込めません！\n");
const std::string cannot_create_temporary = cp932("warning: テンポラリファイルが作れません。\n");
const std::string cannot_open_temporary = cp932("テンポラリファイルがオープンできません。\n");
const std::string cannot_open_target = cp932("格言集がオープンできません。\n");
const std::string cannot_write_target = cp932("格言集に書き込めません。格言はテンポラリファイルに残っています。\n");

// The binary as a user runs it; it never writes to standard error.
inline RunResult zeto(const std::vector<std::string>& args, const RunOptions& options)
{
    RunResult r = run_command(ZETO91_BINARY, args, options);
    EXPECT_EQ(r.err, "") << "nothing goes to standard error";
    return r;
}

// One word a class and templates without optional words, in UTF-8.
inline std::string fixed_dictionary_utf8()
{
    return dictionary_text("題名", {{"m"}, {"d"}, {"のだ。"}, {"夜に"}, {"J"}, {"q"}, {"r"}, {"猫はn眠る", "――n"}});
}

// The same in code page 932, as the program's dictionaries were written.
inline std::string fixed_dictionary()
{
    return cp932(fixed_dictionary_utf8());
}

// What fixed_dictionary shows: on a pipe or in a file, without colour; on a
// terminal, in colour, up to the final colour.
const std::string fixed_maxim = cp932("猫は夜に眠るのだ。");
const std::string fixed_attribution = cp932("――夜に");
const std::string fixed_screen =
    "\n" + cp932("題名") + "\n\n  " + fixed_maxim + "\n\n                    " + fixed_attribution + "\n";
const std::string coloured_screen = ESC + "[33m\n" + cp932("題名") + "\n\n" + ESC + "[36m  " + fixed_maxim + "\n\n" +
                                    ESC + "[35m                    " + fixed_attribution + "\n";
// Its record as it stands on disk.
const std::string fixed_record =
    fixed_maxim + "\r\n\r\n" + std::string(18, ' ') + fixed_attribution + "\r\n\r\n\r\n";

// The names in a directory, in order.
inline std::vector<std::string> names_in(const ScratchDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A run's two directories: here, where it starts, with the fixed dictionary
// unless it is made without one, and home, its ZETOENV.
enum DictionaryHere { WITH_DICTIONARY, WITHOUT_DICTIONARY };
struct Scene {
    explicit Scene(DictionaryHere dictionary = WITH_DICTIONARY)
    {
        if (dictionary == WITH_DICTIONARY)
            write_file(here / "ZETO91.DIC", fixed_dictionary());
    }
    ScratchDir here;
    ScratchDir home;
    std::string temporary() const { return home / "$$ZETO91.TMP"; }
    std::string collection() const { return home / "ZETO91.DAT"; }
    RunOptions options(const std::string& keys = "") const
    {
        return {.cwd = here.path, .env = {{"ZETOENV", home.path + "/"}}, .input = keys};
    }
    // A leak checker cannot work under a tracer.
    RunOptions traced_options() const
    {
        return {.cwd = here.path, .env = {{"ZETOENV", home.path + "/"}, {"ASAN_OPTIONS", "detect_leaks=0"}}};
    }
    RunResult run(const std::vector<std::string>& args, const std::string& keys = "") const
    {
        return zeto(args, options(keys));
    }
    // Whatever is parked: the temporary file and any claim left beside it,
    // and anything else beside them but the spare and the lock.
    std::vector<std::string> parked_files() const
    {
        std::vector<std::string> names;
        for (const std::string& name : names_in(home))
            if (name.rfind("$$ZETO91.TMP", 0) == 0 && name != "$$ZETO91.TMP.spare" && name != "$$ZETO91.TMP.lock")
                names.push_back(name);
        return names;
    }
};

// The fixed dictionary with word in the place of its one word of class 4,
// and the record of its maxim: a maxim of its own for each word.
inline std::string dictionary_with(const std::string& word)
{
    return cp932(dictionary_text("題名", {{"m"}, {"d"}, {"のだ。"}, {word}, {"J"}, {"q"}, {"r"}, {"猫はn眠る", "――n"}}));
}
inline std::string record_with(const std::string& word)
{
    return cp932("猫は") + word + cp932("眠るのだ。") + "\r\n\r\n" + std::string(18, ' ') + cp932("――") + word +
           "\r\n\r\n\r\n";
}
