#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/dictionary.h"
#include "generator/generator.h"
#include "generator/generator_internal.h"
#include "tests/test_support.h"

namespace {

const std::string ESC = "\x1b";

// A word table of these classes; classes not given get one word each.
WordTable make_table(std::vector<std::vector<std::string>> classes, const std::string& title = "T")
{
    const char* fallback[word_classes] = {"M", "D", "E", "N", "P", "Q", "R", "t"};
    classes.resize(word_classes);
    for (int c = 0; c < word_classes; c++)
        if (classes[size_t(c)].empty())
            classes[size_t(c)] = {fallback[c]};
    // The table points into bytes of its own, as a loaded one does.
    std::string bytes = title;
    for (const std::vector<std::string>& entries : classes)
        for (const std::string& entry : entries)
            bytes += entry;
    WordTable word_table;
    auto held = std::make_shared<const std::string>(bytes);
    word_table.bytes = held;
    size_t at = 0;
    auto next = [&](size_t n) {
        std::string_view text(held->data() + at, n);
        at += n;
        return text;
    };
    word_table.title = next(title.size());
    for (int c = 0; c < word_classes; c++)
        for (const std::string& entry : classes[size_t(c)])
            word_table.words[c].push_back(next(entry.size()));
    measure_shortest_entries(word_table);
    return word_table;
}

// Composing with a table, options and a generator of the test's own.
class Generator : public ::testing::Test {
protected:
    void use_table(std::vector<std::vector<std::string>> classes, const std::string& title = "T")
    {
        table = make_table(std::move(classes), title);
    }
    int draw() { return ::draw(random); }
    int random_index(int n) { return ::random_index(random, n); }
    bool chance(int k) { return ::chance(random, k); }
    std::string_view random_word(int c) { return ::random_word(table, random, c); }
    Expansion expansion() { return Expansion{table, options.frequency, random}; }
    void append_fresh_word(std::string& line, int c)
    {
        Expansion e = expansion();
        ::append_fresh_word(e, line, c);
    }
    void expand_template(std::string& line, int t)
    {
        Expansion e = expansion();
        ::expand_template(e, line, t);
    }
    void compose() { compose_maxim(table, options, random, maxim); }
    // Puts the generator where its next draw is r: the state before one
    // whose bits 16 to 30 are r and the rest 0.
    void next_draw_is(int r)
    {
        static_assert(22695477u * 0x2925141Du == 1u, "the inverse of the multiplier, modulo 2^32");
        random.state = ((uint32_t(r) << 16) - 1u) * 0x2925141Du;
        Random copy = random;
        ASSERT_EQ(::draw(copy), r);
    }

    WordTable table;
    ComposeOptions options;
    Random random;
    Maxim maxim;
    ConsoleCapture console;
};

TEST_F(Generator, DrawsFollowTheLinearCongruentialFormula)
{
    // state = state * 22695477 + 1, value = bits 16 to 30.
    seed_random(random, 1);
    std::vector<int> got;
    for (int i = 0; i < 5; i++)
        got.push_back(draw());
    EXPECT_EQ(got, (std::vector<int>{346, 130, 10982, 1090, 11656}));
    seed_random(random, 0xBEEF);
    EXPECT_EQ(draw(), 18778);
    EXPECT_EQ(draw(), 10384);
    EXPECT_EQ(draw(), 13226);
}

// A run's seed from its start: neighbouring seconds, nanoseconds and
// process ids give seeds spread over all 65,536, and a maxim template drawn
// from one seed says nothing of the next one's.
TEST(RunSeed, NeighbouringStartsGiveUnrelatedSeeds)
{
    struct Row {
        const char* what;
        uint64_t seconds_step;
        uint32_t nanoseconds_step;
        uint32_t process_step;
    };
    const int starts = 20000;
    const int templates = 10;
    for (Row row : {Row{"a second apart", 1, 0, 0}, Row{"a microsecond apart", 0, 1000, 0},
                    Row{"a nanosecond apart", 0, 1, 0}, Row{"the next process", 0, 0, 1}}) {
        std::set<uint16_t> seeds;
        int same_template = 0;
        int last_template = -1;
        for (uint32_t i = 0; i < starts; i++) {
            uint16_t seed = run_seed(1798000000 + row.seconds_step * i, 250000000 + row.nanoseconds_step * i,
                                     4242 + row.process_step * i);
            seeds.insert(seed);
            Random random;
            seed_random(random, seed);
            int t = random_index(random, templates);
            same_template += t == last_template;
            last_template = t;
        }
        // 20,000 seeds drawn at random from 65,536 are some 17,240 distinct;
        // consecutive ones share one of ten templates a tenth of the time.
        EXPECT_GT(seeds.size(), 16800u) << row.what;
        EXPECT_LT(same_template, starts / templates + 300) << row.what;
    }
}

TEST_F(Generator, RandomIndexScalesOneDraw)
{
    seed_random(random, 1);  // draws 346, 130, 10982
    EXPECT_EQ(random_index(199), 2);
    EXPECT_EQ(random_index(0), 0);
    EXPECT_EQ(random_index(3), 1);
}

TEST_F(Generator, ChanceSucceedsBelowTheThresholdOfItsFactor)
{
    // The test passes when (k * r) div 32768, truncated, is 0: worked out
    // by hand at each side of every factor's threshold.
    struct Row {
        int k;
        int r;
        bool passes;
    };
    for (Row row : {Row{0, 32767, true},   Row{1, 32767, true},   Row{2, 16383, true},    Row{2, 16384, false},
                    Row{4, 8191, true},    Row{4, 8192, false},   Row{9, 3640, true},     Row{9, 3641, false},
                    Row{11, 2978, true},   Row{11, 2979, false},  Row{81, 404, true},     Row{81, 405, false},
                    Row{-1, 32767, true},  Row{-2, 16383, true},  Row{-2, 16384, false},  Row{-48, 682, true},
                    Row{-48, 683, false},  Row{-174, 188, true},  Row{-174, 189, false},  Row{2, 0, true}}) {
        next_draw_is(row.r);
        EXPECT_EQ(chance(row.k), row.passes) << "k " << row.k << ", r " << row.r;
    }

    // Over the first draws of every seed, the default frequency's factors
    // pass half and a quarter of the time.
    for (Row row : {Row{2, 0, false}, Row{4, 0, false}}) {
        int passes = 0;
        for (int seed = 0; seed < 65536; seed++) {
            seed_random(random, uint16_t(seed));
            passes += chance(row.k);
        }
        EXPECT_NEAR(passes / 65536.0, 1.0 / row.k, 0.01) << row.k;
    }
}

TEST_F(Generator, FreshWordsDoNotOccurInTheLine)
{
    use_table({{}, {}, {}, {"ab", "b", "zz"}, {}, {}, {}, {"x n n"}});
    for (int seed = 0; seed < 2000; seed++) {
        seed_random(random, uint16_t(seed));
        std::string line = "ab";   // both ab and b occur in it
        append_fresh_word(line, 3);
        EXPECT_EQ(line, "abzz");
    }

    // Three words for two placeholders: never the same word twice.
    use_table({{}, {}, {}, {"u", "v", "w"}, {}, {}, {}, {"n n"}});
    std::set<std::string> seen;
    for (int seed = 0; seed < 500; seed++) {
        seed_random(random, uint16_t(seed));
        std::string line;
        expand_template(line, 0);
        ASSERT_EQ(line.size(), 3u);
        EXPECT_NE(line[0], line[2]) << line;
        seen.insert(line);
    }
    EXPECT_EQ(seen.size(), 6u) << "every ordered pair occurs";

    // A word in the template's literal text before the placeholder is excluded.
    use_table({{}, {}, {}, {"x", "y"}, {}, {}, {}, {"xn"}});
    for (int seed = 0; seed < 200; seed++) {
        seed_random(random, uint16_t(seed));
        std::string line;
        expand_template(line, 0);
        EXPECT_EQ(line, "xy");
    }
}

TEST_F(Generator, AnExhaustedClassStillEndsWithTheLastWordDrawn)
{
    use_table({{}, {}, {}, {"w"}, {}, {}, {}, {"nnn"}});
    seed_random(random, 7);
    std::string line;
    expand_template(line, 0);
    EXPECT_EQ(line, "www");

    // It gives up after 100 draws.
    seed_random(random, 7);
    line = "w";
    append_fresh_word(line, 3);
    int next = draw();
    seed_random(random, 7);
    for (int i = 0; i < 100; i++)
        draw();
    EXPECT_EQ(next, draw());
}

TEST_F(Generator, ExpansionDrawsInTheOrderWritten)
{
    // Ten words a class, so that each draw shows in the word it picked:
    // word i of a class is drawn by r with 10 * r div 32768 = i.  Before J
    // the chance test has the factor 4 (passing for r < 8192), before d and
    // m the factor 2 (r < 16384); when it passes, the modifier (p) or the
    // adverb (q) is drawn next, then the word itself.  The draws of each
    // seed are those of DrawsFollowTheLinearCongruentialFormula's formula:
    //   seed 1:      346 130 10982 1090 11656 7117 17595 6415 22948
    //   seed 2:      692 32682 21834 23967 22222 2578 28073 28002 6714
    //   seed 0xBEEF: 18778 10384 13226 3628 23405 19647 27150 11118
    std::vector<std::vector<std::string>> classes(word_classes);
    for (size_t c = 0; c < word_classes - 1; c++)
        for (int i = 0; i < 10; i++)
            classes[c].push_back(std::string(1, "mdenJpq"[c]) + std::to_string(i) + ".");
    classes[7] = {"<J|d|m|n>"};
    use_table(classes);
    options.frequency = 2;
    struct Row {
        uint16_t seed;
        const char* line;
    };
    for (Row row : {Row{1, "<p0.J3.|q3.d2.|m1.|n7.>"},        // J: chance, p, J; d: chance, q, d; m fails
                    Row{2, "<p9.J6.|d6.|p8.m8.|n2.>"},        // d fails; m: chance, p, m
                    Row{0xBEEF, "<J3.|q1.d7.|m8.|n3.>"}}) {  // J and m fail
        seed_random(random, row.seed);
        std::string line;
        expand_template(line, 0);
        EXPECT_EQ(line, row.line) << row.seed;
    }
}

TEST_F(Generator, OptionalWordsFollowTheFrequency)
{
    use_table({{"M"}, {"D"}, {}, {}, {"P"}, {"Q"}, {"R"}, {"d m"}});
    struct Row {
        int16_t frequency;
        bool always;   // the optional words before d and m
    };
    for (Row row : {Row{0, true}, Row{1, true}, Row{-1, true}, Row{2, false}, Row{9, false}}) {
        options.frequency = row.frequency;
        int with_adverb = 0;
        for (int seed = 0; seed < 4000; seed++) {
            seed_random(random, uint16_t(seed));
            std::string line;
            expand_template(line, 0);
            with_adverb += line.rfind("RD", 0) == 0;
        }
        if (row.always)
            EXPECT_EQ(with_adverb, 4000) << row.frequency;
        else
            EXPECT_NEAR(with_adverb / 4000.0, 1.0 / row.frequency, 0.03) << row.frequency;
    }
}

TEST_F(Generator, APlaceholderLetterCountsAlsoInsideADoubleByteCharacter)
{
    // 開 is 0x8A 0x4A: its second byte is J.
    use_table({{}, {}, {}, {}, {"P"}, {"Q"}, {}, {cp932("開く")}});
    std::string kaku = cp932("開く");
    ASSERT_EQ(kaku.substr(0, 2), "\x8A\x4A");
    for (int seed = 0; seed < 100; seed++) {
        seed_random(random, uint16_t(seed));
        std::string line;
        expand_template(line, 0);
        EXPECT_TRUE(line == "\x8A" "P" + kaku.substr(2) || line == "\x8A" "QP" + kaku.substr(2)) << line;
    }
}

TEST_F(Generator, TemplatesForTheMaximAndTheAttribution)
{
    use_table({{}, {}, {"!"}, {"w"}, {}, {}, {}, {"solo: n"}});
    seed_random(random, 3);
    compose();
    EXPECT_EQ(maxim.line, "solo: w!");
    EXPECT_EQ(maxim.attribution, "solo: w") << "one template serves both lines";

    use_table({{}, {}, {"!"}, {"w"}, {}, {}, {}, {"first n", "last n"}});
    for (int seed = 0; seed < 50; seed++) {
        seed_random(random, uint16_t(seed));
        compose();
        EXPECT_EQ(maxim.line, "first w!");
        EXPECT_EQ(maxim.attribution, "last w");
    }
}

TEST_F(Generator, TellsWhichTemplateMadeTheMaxim)
{
    use_table({{}, {}, {"!"}, {"w"}, {}, {}, {}, {"a n", "b n", "c n", "by n"}});
    std::set<int> drawn;
    for (int seed = 0; seed < 200; seed++) {
        seed_random(random, uint16_t(seed));
        compose();
        ASSERT_GE(maxim.template_index, 0);
        ASSERT_LT(maxim.template_index, 3) << "the last template is the attribution's";
        EXPECT_EQ(maxim.line, std::string(1, "abc"[maxim.template_index]) + " w!");
        drawn.insert(maxim.template_index);

        // Composing from a given template is the same, without the draw
        // that picks it.
        Maxim given;
        seed_random(random, uint16_t(seed));
        draw();
        compose_from_template(table, options, random, maxim.template_index, given);
        EXPECT_EQ(given.line, maxim.line);
        EXPECT_EQ(given.attribution, maxim.attribution);
        EXPECT_EQ(given.template_index, maxim.template_index);
    }
    EXPECT_EQ(drawn.size(), 3u);

    // Any template can be given, the attribution's too.
    seed_random(random, 1);
    compose_from_template(table, options, random, 3, maxim);
    EXPECT_EQ(maxim.line, "by w!");
    EXPECT_EQ(maxim.template_index, 3);
}

TEST_F(Generator, TheLimitRebuildsUntilTheLinesFit)
{
    std::string shortword(60, 's'), longword(80, 'L');
    // The ending counts: 60 + 10 fits, 60 + 20 does not.
    use_table({{}, {}, {std::string(10, 'e'), std::string(20, 'E')}, {shortword, longword}, {}, {}, {},
               {"n", "n"}});
    int long_seen = 0;
    for (int seed = 0; seed < 300; seed++) {
        options.one_line_limit = true;
        seed_random(random, uint16_t(seed));
        compose();
        EXPECT_EQ(maxim.line, shortword + std::string(10, 'e'));
        EXPECT_GE(maxim.attribution.size(), 60u) << "never fits 58: kept as built";
        options.one_line_limit = false;
        seed_random(random, uint16_t(seed));
        compose();
        long_seen += maxim.line.size() > 76;
    }
    EXPECT_GT(long_seen, 100) << "without the limit the first line stands";
}

TEST_F(Generator, ALineThatNeverFitsKeepsTheShortestBuilt)
{
    // Two different phrases in every line: x and the 80 y (81 bytes) are
    // the shortest pair, x and the 90 z (91) or y and z (170) the others.
    // The shortest words would fit, so it is rebuilt, 100 times, each time
    // with a third of a chance of the shortest pair.
    use_table({{}, {}, {""}, {"x", std::string(80, 'y'), std::string(90, 'z')}, {}, {}, {}, {"nn", "-"}});
    for (int seed = 0; seed < 20; seed++) {
        seed_random(random, uint16_t(seed));
        compose();
        EXPECT_EQ(maxim.line.size(), 81u) << seed;
        EXPECT_EQ(maxim.lines_built, 101u) << seed;
    }
}

TEST_F(Generator, ATemplateThatNeverFitsIsBuiltOnce)
{
    // Ten placeholders of a class of one 200-byte word: the word ten times,
    // and the ending.
    use_table({{}, {}, {"!"}, {std::string(200, 'p')}, {}, {}, {}, {"nnnnnnnnnn", "t"}});
    for (int seed = 0; seed < 5; seed++) {
        seed_random(random, uint16_t(seed));
        compose();
        EXPECT_EQ(maxim.line, std::string(2000, 'p') + "!");
        EXPECT_EQ(maxim.lines_built, 2u) << "once, and the attribution once";
    }
}

// The draws made since seed_random(random, seed): the generator's formula
// stepped from the seed to the state the generator is in.
uint64_t draws_since(const Random& random, uint16_t seed)
{
    uint32_t state = seed;
    uint64_t n = 0;
    while (state != random.state && n < (uint64_t(1) << 32)) {
        state = state * 22695477u + 1u;
        n++;
    }
    return n;
}

// Where the generator would search without end it is bounded, and the
// bounds hold as counts of draws and of lines built, worked out by hand.
TEST_F(Generator, DictionariesThatExhaustTheBoundsEndAfterCountedWork)
{
    std::string forty_phrases(40, 'n');

    // Every word already in the line: after the first n, each of the other
    // 39 draws 100 times and then takes what it drew.  With the template's
    // draw, the ending's and the attribution's: 1 + 1 + 39 * 100 + 1 + 1.
    use_table({{}, {}, {"!"}, {"w"}, {}, {}, {}, {forty_phrases, "n"}});
    seed_random(random, 5);
    compose();
    EXPECT_EQ(draws_since(random, 5), 3904u);
    EXPECT_EQ(maxim.lines_built, 2u);
    EXPECT_EQ(maxim.line, std::string(40, 'w') + "!");

    // A template that can never fit is built once: the maxim (1 + 1 + 100 +
    // 1 draws) and the attribution (1).
    use_table({{}, {}, {"!"}, {std::string(100, 'p')}, {}, {}, {}, {"nn", "n"}});
    seed_random(random, 5);
    compose();
    EXPECT_EQ(draws_since(random, 5), 104u);
    EXPECT_EQ(maxim.lines_built, 2u);

    // A line whose shortest words would fit, but whose two phrases must
    // differ, so that every build holds the long one: 100 builds, then the
    // attribution's one.
    use_table({{}, {}, {"!"}, {"x", std::string(80, 'y')}, {}, {}, {}, {"nn", "-"}});
    for (int seed : {1, 2, 3}) {
        seed_random(random, uint16_t(seed));
        compose();
        EXPECT_EQ(maxim.lines_built, 101u) << seed;
        EXPECT_EQ(maxim.line.size(), 82u) << seed;
    }

    // The same with long phrases: 2 MB of text built and searched end the
    // rebuilding first.  Forty placeholders, one of them at most the 1-byte
    // phrase, the others 255 bytes: a build is at least 39 * 255 = 9,945
    // bytes, and the fresh-word tests search the line as it grows, at least
    // 255 * (0 + 1 + ... + 38) = 188,955 bytes.  After ten builds, at least
    // 1,989,000 bytes, one more may start; after eleven, 2,187,900 >
    // 2,097,152 ends it.  Eleven builds, and the attribution's one.
    std::vector<std::string> phrases = {"x"};
    for (int i = 0; i < 198; i++)
        phrases.push_back(std::to_string(i) + std::string(size_t(255) - std::to_string(i).size(), 'y'));
    use_table({{}, {}, {"!"}, phrases, {}, {}, {}, {forty_phrases, "-"}});
    for (int seed : {1, 2, 3}) {
        seed_random(random, uint16_t(seed));
        compose();
        EXPECT_LE(maxim.lines_built, 12u) << seed;
        EXPECT_GE(maxim.line.size(), 39u * 255) << seed;
    }
}

TEST_F(Generator, ShowsTheMaximInColour)
{
    use_table({{}, {}, {"!"}, {"w"}, {}, {}, {}, {"say n", "- n"}}, "Title");
    seed_random(random, 1);
    compose();
    show_maxim(table.title, maxim, true);
    EXPECT_EQ(console.take(), ESC + "[33m\nTitle\n\n" + ESC + "[36m  say w!\n\n" + ESC +
                                          "[35m                    - w\n");

    show_maxim(table.title, maxim, false);
    set_colour(TITLE_COLOUR, false);
    EXPECT_EQ(console.take(), "\nTitle\n\n  say w!\n\n                    - w\n");
}

}  // namespace

namespace {

// A copy of the bundled sample as the program loads it.
void load_sample(const char* name, WordTable& table)
{
    int fd;
    size_t size;
    std::string bytes;
    ASSERT_TRUE(file_open_read(fd, std::string(ZETO91_SAMPLE_DIR) + name, size));
    ASSERT_EQ(file_read_all(fd, 1 << 20, bytes), READ_OK);
    file_close(fd);
    to_dictionary_bytes(bytes, nullptr);
    load_word_table(bytes, table);
}

// The bundled dictionaries are installed in UTF-8; read, each is the same
// dictionary as the build's code page 932 copy, made by iconv.
TEST(SampleDictionary, ReadsInUtf8AsInCodePage932)
{
    for (auto [name, title] : {std::pair{"ZETO91.DIC", "★ 今日の格言 ★"}, std::pair{"OFFICE.DIC", "★ 本日の社訓 ★"}}) {
        WordTable from_utf8, from_cp932;
        load_sample(name, from_utf8);
        load_sample((std::string("cp932/") + name).c_str(), from_cp932);
        EXPECT_EQ(from_utf8.title, cp932(title)) << name;
        EXPECT_EQ(from_utf8.title, from_cp932.title) << name;
        for (int c = 0; c < word_classes; c++) {
            EXPECT_FALSE(from_utf8.words[c].empty()) << name << " " << c;
            EXPECT_EQ(from_utf8.words[c], from_cp932.words[c]) << name << " " << c;
        }
    }
}

// Thousands of maxims from each bundled dictionary, under several settings:
// no doubled particle, and no word of the dictionary twice in one saying.
TEST(SampleDictionary, MaximsReadWell)
{
    std::vector<std::string> doubled;
    for (const char* pair : {"にはも", "をを", "がが", "はは", "もも", "のの", "がは", "もは", "をは", "はが", "でで"})
        doubled.push_back(cp932(pair));
    Random random;
    Maxim maxim;
    for (const char* name : {"ZETO91.DIC", "OFFICE.DIC"}) {
        WordTable table;
        load_sample(name, table);
        for (ComposeOptions options : {ComposeOptions{true, 2}, ComposeOptions{true, 0}, ComposeOptions{true, 9},
                                       ComposeOptions{false, 2}}) {
            for (int seed = 0; seed < 1500; seed++) {
                seed_random(random, static_cast<uint16_t>(seed * 43));
                compose_maxim(table, options, random, maxim);
                for (const std::string& pair : doubled) {
                    size_t at = maxim.line.find(pair);
                    // ものの is a word of its own (好きこそものの上手なれ), not a doubled の.
                    if (pair == cp932("のの") && at != std::string::npos && at >= 2 &&
                        maxim.line.compare(at - 2, 2, cp932("も")) == 0)
                        at = maxim.line.find(pair, at + pair.size());
                    EXPECT_EQ(at, std::string::npos) << name << ": " << maxim.line;
                }
                for (int c = 0; c < template_class; c++) {
                    for (std::string_view word : table.words[c]) {
                        if (word != cp932("。")) {
                            EXPECT_LE(count_of(maxim.line, std::string(word)), 1u)
                                << name << ": " << word << " in " << maxim.line;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
