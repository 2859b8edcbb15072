// Micro-benchmarks of the loader and of composition, over the sample
// dictionary and over the largest dictionary the format allows.
//
//   zeto91_bench [benchmark flags]
//       every benchmark also reports "instructions", the user-space
//       instructions an iteration runs, by the processor's counter; with
//       ZETO91_BENCH_ITERATIONS=N in the environment every benchmark runs
//       N iterations, the same ones every time (seed 1), so that the count
//       repeats from run to run
//   zeto91_bench --write-largest PATH [ENTRIES [mixed | plain | four-slots]]
//       writes that dictionary, or one with ENTRIES entries a class, or
//       with other templates (see largest_dictionary), and ends

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/perf_event.h>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "dictionary/dictionary.h"
#include "driver/driver.h"
#include "generator/generator.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

enum class Templates { mixed, plain, four_slots };

// Every class 199 entries of 255 bytes, 199 templates of 255 bytes: the
// most the loader takes.  Entries are hiragana in code page 932 after a
// number that keeps them distinct.  Templates mix hiragana and placeholders
// (about fifty a template), or are hiragana alone (plain: a maxim of a
// line's length from a dictionary as large), or have one placeholder of
// each kind (four_slots: few enough for 5 entries a class to fill with
// words not yet in the line).  With fewer entries a class, a dictionary of
// the same shape.
std::string largest_dictionary(int entries = 199, Templates templates = Templates::mixed)
{
    uint32_t state = 1;
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
    auto hiragana = [&](std::string& s) {
        s += '\x82';
        s += static_cast<char>(0x9F + next() % 83);
    };
    std::string text = "# largest\r\nLARGEST\r\n";
    for (int c = 0; c < word_classes; c++) {
        text += "*\r\n";
        for (int i = 0; i < entries; i++) {
            std::string entry = std::to_string(c) + "-" + std::to_string(i) + ":";
            int slots = 0;
            while (entry.size() < 255) {
                bool mixed = templates == Templates::mixed && next() % 5 == 0;
                bool slot = templates == Templates::four_slots && slots < 4 && entry.size() >= 50u * (slots + 1);
                if (c == template_class && (mixed || slot))
                    entry += "Jdmn"[slot ? slots++ : next() % 4];
                else if (entry.size() < 254)
                    hiragana(entry);
                else
                    entry += '.';
            }
            text += entry + "\r\n";
        }
    }
    return text;
}

std::string file_bytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sample in code page 932, as the loader takes it.
std::string sample_dictionary()
{
    return file_bytes(ZETO91_SAMPLE_DIR "ZETO91.DIC");
}

// The sample as installed: UTF-8.
std::string sample_file()
{
    return file_bytes(ZETO91_SAMPLE_DIR "../ZETO91.DIC");
}

// The sample's title and templates, with every word class 199 entries of
// 20 bytes: lines that are often over the limit and rebuilt.
std::string wide_dictionary()
{
    WordTable sample;
    load_word_table(sample_dictionary(), sample);
    std::string text = std::string(sample.title) + "\r\n";
    for (int c = 0; c < template_class; c++) {
        text += "*\r\n";
        for (int i = 0; i < 199; i++) {
            std::string entry;
            for (int k = 0; entry.size() < 20; k++) {
                entry += '\x82';
                entry += static_cast<char>(0x9F + (c * 31 + i * 7 + k * 13) % 83);
            }
            text += entry + "\r\n";
        }
    }
    text += "*\r\n";
    for (std::string_view t : sample.words[template_class]) {
        text += t;
        text += "\r\n";
    }
    return text;
}

WordTable word_table;

// The user-space instructions this process has run since its counter was
// opened, the first time this is called.
uint64_t instructions_now()
{
    static int counter = [] {
        perf_event_attr attr{};
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_HARDWARE;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        return static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
    }();
    uint64_t count = 0;
    if (counter < 0 || read(counter, &count, sizeof count) != sizeof count) {
        std::perror("zeto91_bench: cannot count instructions (perf_event_open)");
        std::exit(1);
    }
    return count;
}

// Reports the instructions run since `since`, shared out over the
// iterations.
void count_instructions(benchmark::State& state, uint64_t since)
{
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(instructions_now() - since), benchmark::Counter::kAvgIterations);
}

// ZETO91_BENCH_ITERATIONS, when set, fixes every benchmark's iterations.
void iterations_if_fixed(benchmark::internal::Benchmark* b)
{
    if (const char* n = std::getenv("ZETO91_BENCH_ITERATIONS"))
        b->Iterations(std::atoll(n));
}

void load(const std::string& bytes)
{
    load_word_table(bytes, word_table);
}

int null_fd()
{
    static int fd = open("/dev/null", O_WRONLY);
    return fd;
}

// How the console learns the locale's character set: from the variables,
// as it does, or through the C library's locale, loaded once a process (so
// timed once, the first time).
void BM_LocaleFromTheVariables(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(locale_is_shift_jis());
}
BENCHMARK(BM_LocaleFromTheVariables)->Iterations(1);

void BM_LocaleFromSetlocale(benchmark::State& state)
{
    for (auto _ : state) {
        std::setlocale(LC_CTYPE, "");
        benchmark::DoNotOptimize(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
        std::setlocale(LC_CTYPE, "C");
    }
}
BENCHMARK(BM_LocaleFromSetlocale)->Iterations(1);

// A dictionary in UTF-8, such as the sample, made code page 932 for the
// loader: part of every run with it.
void BM_Utf8Sample(benchmark::State& state)
{
    std::string file = sample_file();
    std::string bytes;
    uint64_t since = instructions_now();
    for (auto _ : state) {
        bytes = file;
        benchmark::DoNotOptimize(to_dictionary_bytes(bytes, nullptr));
    }
    count_instructions(state, since);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_Utf8Sample)->Apply(iterations_if_fixed);

void BM_LoadSample(benchmark::State& state)
{
    std::string bytes = sample_dictionary();
    uint64_t since = instructions_now();
    for (auto _ : state)
        load(bytes);
    count_instructions(state, since);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadSample)->Apply(iterations_if_fixed);

void BM_LoadLargest(benchmark::State& state)
{
    std::string bytes = largest_dictionary();
    uint64_t since = instructions_now();
    for (auto _ : state)
        load(bytes);
    count_instructions(state, since);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadLargest)->Apply(iterations_if_fixed);

// What endless mode shows in code page 932: a thousand maxims of the sample,
// colour escapes and all.
std::string sample_screens()
{
    load(sample_dictionary());
    int fd = memfd_create("screens", 0);
    setenv("LC_ALL", "C", 1);
    console_open(fd);
    Random random;
    seed_random(random, 1);
    Maxim maxim;
    for (int i = 0; i < 1000; i++) {
        compose_maxim(word_table, ComposeOptions{}, random, maxim);
        show_maxim(word_table.title, maxim, true);
    }
    console_flush();
    std::string screens(static_cast<size_t>(lseek(fd, 0, SEEK_CUR)), '\0');
    if (pread(fd, screens.data(), screens.size(), 0) != static_cast<ssize_t>(screens.size()))
        std::abort();
    close(fd);
    return screens;
}

// The conversion of the console's output to UTF-8; ns_per_byte is the
// figure to read (its "n" is nanoseconds).
void BM_Cp932ToUtf8(benchmark::State& state)
{
    std::string screens = sample_screens();
    std::string out;
    uint64_t since = instructions_now();
    for (auto _ : state) {
        out.clear();
        cp932_to_utf8(screens, out);
        benchmark::DoNotOptimize(out.data());
    }
    count_instructions(state, since);
    state.counters["instructions_per_byte"] = benchmark::Counter(
        state.counters["instructions"].value / static_cast<double>(screens.size()), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(screens.size()));
    state.counters["ns_per_byte"] = benchmark::Counter(static_cast<double>(screens.size()),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_Cp932ToUtf8)->Apply(iterations_if_fixed);

void compose(benchmark::State& state, const std::string& bytes, bool limit)
{
    load(bytes);
    ComposeOptions options;
    options.one_line_limit = limit;
    console_open(null_fd());
    Random random;
    seed_random(random, 1);
    Maxim maxim;
    uint64_t since = instructions_now();
    for (auto _ : state) {
        compose_maxim(word_table, options, random, maxim);
        show_maxim(word_table.title, maxim, true);
    }
    count_instructions(state, since);
    console_flush();
    state.SetItemsProcessed(state.iterations());
}

void BM_ComposeSample(benchmark::State& state)
{
    compose(state, sample_dictionary(), true);
}
BENCHMARK(BM_ComposeSample)->Apply(iterations_if_fixed);

void BM_ComposeSampleWithoutLimit(benchmark::State& state)
{
    compose(state, sample_dictionary(), false);
}
BENCHMARK(BM_ComposeSampleWithoutLimit)->Apply(iterations_if_fixed);

void BM_ComposeWide(benchmark::State& state)
{
    compose(state, wide_dictionary(), true);
}
BENCHMARK(BM_ComposeWide)->Apply(iterations_if_fixed);

void BM_ComposeLargest(benchmark::State& state)
{
    compose(state, largest_dictionary(), true);
}
BENCHMARK(BM_ComposeLargest)->Apply(iterations_if_fixed);

// Composing is flat in the size of the dictionary when a maxim takes as
// long with 5 entries a class as with 199, the entries and templates of
// one shape.  The largest's own templates want more words than 5 entries
// have: each of their fifty placeholders then takes every try of the
// fresh-word test.
void BM_ComposeFourSlots(benchmark::State& state)
{
    compose(state, largest_dictionary(static_cast<int>(state.range(0)), Templates::four_slots), true);
}
BENCHMARK(BM_ComposeFourSlots)->Arg(5)->Arg(199)->Apply(iterations_if_fixed);

void BM_ComposeLargestFewEntries(benchmark::State& state)
{
    compose(state, largest_dictionary(5), true);
}
BENCHMARK(BM_ComposeLargestFewEntries)->Apply(iterations_if_fixed);

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && argc <= 5 && std::strcmp(argv[1], "--write-largest") == 0) {
        int entries = argc > 3 ? std::atoi(argv[3]) : 199;
        if (entries < 1 || entries > 199)
            return 2;
        std::string kind = argc > 4 ? argv[4] : "mixed";
        Templates templates = kind == "plain" ? Templates::plain : kind == "four-slots" ? Templates::four_slots
                                                                                          : Templates::mixed;
        if (kind != "plain" && kind != "four-slots" && kind != "mixed")
            return 2;
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << largest_dictionary(entries, templates);
        out.close();
        return out ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
