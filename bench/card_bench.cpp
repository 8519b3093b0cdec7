// --rate of a large card: 10,000 entrants in 1,250 races of random valid rows, rated in-process
// (the time and the most memory allocated at once) and by the real binary (the time from fork
// to exit and its peak resident memory).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "card/rate_file.h"
#include "harness/horse_card.h"
#include "hound/dog_card.h"
#include "support/card_files.h"
#include "support/card_programs.h"
#include "support/counted_heap.h"
#include "support/scratch_main.h"
#include "support/text_files.h"

namespace bench {
namespace {

constexpr int kEntrants = 10'000;
constexpr unsigned kSeed = 1987;

// Both ways of rating take their card from here, with the same count and seed, so their figures
// for one program are comparable.
std::string generate_card(const Program& p) {
    return bench::generate_card(p.rules(), kEntrants, kSeed);
}

// The card is generated before the timed loop and read from memory, and the ratings go to
// /dev/null, so neither making the card nor disk reading is in the time.
void in_process(benchmark::State& state, const Program& p, card::Format format) {
    const std::string text = generate_card(p);
    FILE* null = fopen("/dev/null", "w");
    size_t peak = 0;
    for (auto _ : state) {
        // Each rating reads the stream to its end, so every turn opens a new one; mode "r" only
        // reads, which is what makes the const_cast permissible.
        FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        // What is already allocated, the card's own text included, is taken off the peak below.
        const size_t before = heap_in_use();
        restart_heap_peak();
        const int status = card::rate_file("-", {format, {}}, p.rules(), in, null, stderr);
        peak = std::max(peak, heap_peak() - before);
        fclose(in);
        if (status != 0) {
            state.SkipWithError("the card was not rated");
            break;
        }
    }
    fclose(null);
    state.counters["card_KiB"] = static_cast<double>(text.size()) / 1024;
    state.counters["peak_alloc_KiB"] = static_cast<double>(peak) / 1024;
}

// The time is the one peak_rss prints, so starting the shell and peak_rss itself is left out of
// it.
void as_process(benchmark::State& state, const Program& p, const std::string& file,
                const char* format) {
    const std::string command = std::string("'") + PEAK_RSS_BIN + "' '" + p.binary + "' --rate '" +
                                file + "' --format " + format;
    long max_rss = 0;
    for (auto _ : state) {
        FILE* run = popen(command.c_str(), "r");
        int status = -1;
        double seconds = 0;
        long rss = 0;
        // A null pipe is never read, and fewer than three numbers counts as a failure. A program
        // that could not be executed arrives as status 127, one killed by signal 9 as 128 + 9 =
        // 137.
        const bool read = run && fscanf(run, "%d %lf %ld", &status, &seconds, &rss) == 3;
        if (run) pclose(run);
        if (!read || status != 0) {
            state.SkipWithError("the program did not rate the card");
            break;
        }
        state.SetIterationTime(seconds);
        max_rss = std::max(max_rss, rss);
    }
    state.counters["maxrss_KiB"] = static_cast<double>(max_rss);
}

void register_all(const std::string& dir) {
    const std::pair<const char*, card::Format> formats[] = {
        {"text", card::Format::text}, {"csv", card::Format::csv}, {"json", card::Format::json}};
    for (const Program& p : card_programs()) {
        const std::string file = dir + "/" + p.name + "-large.csv";
        // The temporary stream closes at the end of this statement, so the whole card is on disk
        // before a benchmark opens it.
        std::ofstream(file, std::ios::binary) << generate_card(p);
        for (const auto& [name, format] : formats) {
            // The lambda runs after this loop has moved on: format is copied, while p is held by
            // reference and must outlive the registration.
            benchmark::RegisterBenchmark(
                ("RateCard/" + std::string(p.name) + "/in_process/" + name).c_str(),
                [&p, format = format](benchmark::State& s) { in_process(s, p, format); })
                ->Unit(benchmark::kMillisecond);
            // The name serves as the --format argument too; copying the pointer is enough, as it
            // points to a string literal.
            benchmark::RegisterBenchmark(
                ("RateCard/" + std::string(p.name) + "/process/" + name).c_str(),
                [&p, file, name = name](benchmark::State& s) { as_process(s, p, file, name); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    return bench::scratch_main(argc, argv, "handicap-card-bench-", bench::register_all);
}
