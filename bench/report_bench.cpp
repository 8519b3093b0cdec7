// --report and --report --fit-weights beside --rate of the same history and a short pandas and
// scipy script doing the report's core (bench/report_history.py), on histories of 1,000 to
// 100,000 races of ten horses or eight dogs (up to 1,000,000 starters) from the simulator of race
// nights, run in turns in one run: the time from fork to exit (medians) and the peak resident
// memory of each, with the file's size and the bound --report keeps to, the file's size and
// 32 MiB.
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

#include "support/card_programs.h"
#include "support/command_runs.h"
#include "support/program_kit.h"
#include "support/race_night.h"
#include "support/scratch_main.h"

namespace bench {
namespace {

struct Size {
    int races;
    int turns;  // the largest history takes seconds a run, and Python ten times that
};
const Size kSizes[] = {{1'000, 11}, {10'000, 7}, {100'000, 3}};

constexpr long kBoundKiB = 32 * 1024;  // beyond the file's size

void report_beside_rate(benchmark::State& state, const Program& p, const std::string& file,
                        const std::string& weights, const std::string& python) {
    struct Contender {
        std::string name;
        std::vector<std::string> command;
        std::vector<double> ms;
        long max_rss_kib = 0;
    };
    std::vector<Contender> contenders = {
        {"rate", {p.binary, "--rate", file}, {}, 0},
        {"report", {p.binary, "--report", file}, {}, 0},
        {"report_json", {p.binary, "--report", file, "--format", "json"}, {}, 0},
        {"fit_weights", {p.binary, "--report", file, "--fit-weights", weights}, {}, 0},
    };
    if (!python.empty()) contenders.push_back({"python", {python, REPORT_HISTORY_PY, file}, {}, 0});
    for (auto _ : state) {
        double total = 0;
        for (Contender& c : contenders) {
            const auto r = run_command(PEAK_RSS_BIN, c.command);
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
    const double rate_ms = median(contenders[0].ms);
    const long file_kib = static_cast<long>(std::filesystem::file_size(file) / 1024);
    state.counters["file_KiB"] = static_cast<double>(file_kib);
    state.counters["bound_KiB"] = static_cast<double>(file_kib + kBoundKiB);
    for (const Contender& c : contenders) {
        state.counters[c.name + "_ms"] = median(c.ms);
        state.counters[c.name + "_maxrss_KiB"] = static_cast<double>(c.max_rss_kib);
        if (c.name != "rate" && rate_ms > 0)
            state.counters[c.name + "/rate"] = median(c.ms) / rate_ms;
    }
}

void register_all(const std::string& dir) {
    // Debian's own Python with its numpy, scipy and pandas (python3-numpy, python3-scipy,
    // python3-pandas), as a user of the machine has them.
    const bool python =
        access("/usr/bin/python3", X_OK) == 0 &&
        system("/usr/bin/python3 -c 'import numpy, scipy, pandas' >/dev/null 2>&1") == 0;
    for (const Program& p : card_programs())
        for (const Size& size : kSizes) {
            const std::string stem = dir + "/" + p.name + "-" + std::to_string(size.races);
            const std::string file = stem + ".csv";
            testing_support::NightSettings night;
            night.seed = 2603;
            night.races = size.races;
            // Fields as full as the sport has them: ten horses, eight dogs (the boxes there are).
            night.fewest_starters = night.most_starters =
                std::min(10, testing_support::kit_of(p.name).most_starters);
            night.scale = p.rules().default_scale;
            std::ofstream(file, std::ios::binary)
                << testing_support::night_csv(testing_support::simulate_night(p.rules(), night));
            benchmark::RegisterBenchmark(
                ("ReportBesideRate/" + p.name + "/" + std::to_string(size.races)).c_str(),
                [&p, file, stem, python](benchmark::State& s) {
                    report_beside_rate(s, p, file, stem + ".weights",
                                       python ? "/usr/bin/python3" : "");
                })
                ->UseManualTime()
                ->Iterations(size.turns)
                ->Unit(benchmark::kMillisecond);
        }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    return bench::scratch_main(argc, argv, "handicap-report-bench-", bench::register_all);
}
