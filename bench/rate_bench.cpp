// --rate beside `sort --parallel=1 -t, -k3` and a short Python csv script (bench/rate_card.py)
// on the same card files of 1,000 to 1,000,000 entrants, run in turns in one run: the time from
// fork to exit (medians) and the peak resident memory of each, with the card's size and the
// bound of memory --rate keeps to, the file's size and 16 MiB.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "harness/horse_card.h"
#include "hound/dog_card.h"
#include "support/card_files.h"
#include "support/card_programs.h"
#include "support/scratch_main.h"
#include "support/text_files.h"

namespace bench {
namespace {

struct Size {
    int entrants;
    int turns;  // the largest card takes seconds a run
};
const Size kSizes[] = {{1'000, 21}, {10'000, 21}, {100'000, 7}, {1'000'000, 3}};

constexpr long kBoundKiB = 16 * 1024;  // beyond the file's size

struct Run {
    double seconds = 0;
    long max_rss_kib = 0;
};

// One run through peak_rss, its output thrown away; nothing where it did not end with 0.
std::optional<Run> run(const std::vector<std::string>& command) {
    std::string line = std::string("'") + PEAK_RSS_BIN + "'";
    for (const std::string& arg : command) line += " '" + arg + "'";
    line += " 2>/dev/null";
    FILE* p = popen(line.c_str(), "r");
    if (!p) return std::nullopt;
    int status = -1;
    Run r;
    const bool read = fscanf(p, "%d %lf %ld", &status, &r.seconds, &r.max_rss_kib) == 3;
    pclose(p);
    if (!read || status != 0) return std::nullopt;
    return r;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void rate_beside_sort(benchmark::State& state, const Program& p, const std::string& file,
                      const std::string& python) {
    struct Contender {
        std::string name;
        std::vector<std::string> command;
        std::vector<double> ms;
        long max_rss_kib = 0;
    };
    std::vector<Contender> contenders = {
        {"sort", {"/usr/bin/sort", "--parallel=1", "-t,", "-k3", file}, {}, 0},
        {"text", {p.binary, "--rate", file}, {}, 0},
        {"csv", {p.binary, "--rate", file, "--format", "csv"}, {}, 0},
        {"json", {p.binary, "--rate", file, "--format", "json"}, {}, 0},
    };
    if (!python.empty()) contenders.push_back({"python", {python, RATE_CARD_PY, file}, {}, 0});
    for (auto _ : state) {
        double total = 0;
        for (Contender& c : contenders) {
            const auto r = run(c.command);
            if (!r) {
                state.SkipWithError((c.name + " did not run to its end").c_str());
                return;
            }
            c.ms.push_back(r->seconds * 1000);
            c.max_rss_kib = std::max(c.max_rss_kib, r->max_rss_kib);
            total += r->seconds;
        }
        state.SetIterationTime(total);
    }
    const double sort_ms = median(contenders[0].ms);
    const long file_kib = static_cast<long>(std::filesystem::file_size(file) / 1024);
    state.counters["file_KiB"] = static_cast<double>(file_kib);
    state.counters["bound_KiB"] = static_cast<double>(file_kib + kBoundKiB);
    for (const Contender& c : contenders) {
        state.counters[c.name + "_ms"] = median(c.ms);
        state.counters[c.name + "_maxrss_KiB"] = static_cast<double>(c.max_rss_kib);
        if (c.name != "sort" && sort_ms > 0)
            state.counters[c.name + "/sort"] = median(c.ms) / sort_ms;
    }
}

void register_all(const std::string& dir) {
    // Debian's own Python, as a user of the machine has it.
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "";
    for (const Program& p : card_programs())
        for (const Size& size : kSizes) {
            const std::string file =
                dir + "/" + p.name + "-" + std::to_string(size.entrants) + ".csv";
            std::ofstream(file, std::ios::binary) << generate_card(p.rules(), size.entrants);
            benchmark::RegisterBenchmark(
                ("RateBesideSort/" + std::string(p.name) + "/" + std::to_string(size.entrants))
                    .c_str(),
                [&p, file, python](benchmark::State& s) { rate_beside_sort(s, p, file, python); })
                ->UseManualTime()
                ->Iterations(size.turns)
                ->Unit(benchmark::kMillisecond);
        }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    return bench::scratch_main(argc, argv, "handicap-rate-bench-", bench::register_all);
}
