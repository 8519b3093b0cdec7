// --rate beside `sort --parallel=1 -t, -k3`, a parse-only loop (bench/parse_floor: the file
// split and every number parsed, the least a reading can cost) and a short Python csv script
// (bench/rate_card.py) on the same card files of 1,000 to 1,000,000 entrants, run in turns in
// one run with LC_ALL=C: the time from fork to exit (medians) and the peak resident memory of
// each, with the card's size and the bound of memory --rate keeps to, the file's size and
// 16 MiB. Three ways: on all the cores; pinned to one core (every command on the same one);
// and with as many busy processes as there are cores running beside it.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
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
#include "support/command_runs.h"
#include "support/scratch_main.h"
#include "support/text_files.h"

namespace bench {
namespace {

enum class Cores { all, one, loaded };
struct Size {
    int entrants;
    int turns;  // the largest card takes seconds a run
    Cores cores;
};
const Size kSizes[] = {{1'000, 21, Cores::all},        {10'000, 21, Cores::all},
                       {100'000, 7, Cores::all},       {1'000'000, 3, Cores::all},
                       {1'000'000, 7, Cores::one},     {100'000, 7, Cores::loaded},
                       {1'000'000, 5, Cores::loaded}};
const char* const kCoresName[] = {"all_cores", "one_core", "beside_a_full_load"};

constexpr long kBoundKiB = 16 * 1024;  // beyond the file's size

// The cores this process may run on.
std::vector<int> usable_cores() {
    cpu_set_t set;
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) cores.push_back(c);
    return cores;
}

// While it lasts, this process and every command it starts run on one core.
class PinnedToOneCore {
  public:
    PinnedToOneCore() {
        sched_getaffinity(0, sizeof before_, &before_);
        const std::vector<int> cores = usable_cores();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cores.empty() ? 0 : cores.back(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~PinnedToOneCore() { sched_setaffinity(0, sizeof before_, &before_); }

  private:
    cpu_set_t before_;
};

// While it lasts, as many processes as there are cores, each busy with nothing.
class FullLoad {
  public:
    FullLoad() {
        const size_t n = std::max<size_t>(1, usable_cores().size());
        for (size_t i = 0; i < n; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;) spin = static_cast<unsigned long>(spin) + 1;
            }
            if (pid > 0) busy_.push_back(pid);
        }
    }
    ~FullLoad() {
        for (pid_t pid : busy_) kill(pid, SIGKILL);
        for (pid_t pid : busy_) waitpid(pid, nullptr, 0);
    }

  private:
    std::vector<pid_t> busy_;
};

void rate_beside_sort(benchmark::State& state, const Program& p, const std::string& file,
                      const std::string& python, Cores cores) {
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
        {"floor", {PARSE_FLOOR_BIN, file}, {}, 0},
    };
    // Python takes seconds a turn where the others take a fraction of one: on all cores only.
    if (!python.empty() && cores == Cores::all)
        contenders.push_back({"python", {python, RATE_CARD_PY, file}, {}, 0});
    std::optional<PinnedToOneCore> pinned;
    std::optional<FullLoad> load;
    if (cores == Cores::one) pinned.emplace();
    if (cores == Cores::loaded) load.emplace();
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
    pinned.reset();
    load.reset();
    const double sort_ms = median(contenders[0].ms);
    const double floor_ms = median(contenders[4].ms);
    const long file_kib = static_cast<long>(std::filesystem::file_size(file) / 1024);
    state.counters["file_KiB"] = static_cast<double>(file_kib);
    state.counters["bound_KiB"] = static_cast<double>(file_kib + kBoundKiB);
    for (const Contender& c : contenders) {
        state.counters[c.name + "_ms"] = median(c.ms);
        state.counters[c.name + "_maxrss_KiB"] = static_cast<double>(c.max_rss_kib);
        if (c.name != "sort" && sort_ms > 0)
            state.counters[c.name + "/sort"] = median(c.ms) / sort_ms;
        if (c.name != "floor" && c.name != "sort" && floor_ms > 0)
            state.counters[c.name + "/floor"] = median(c.ms) / floor_ms;
    }
}

void register_all(const std::string& dir) {
    // Debian's own Python, as a user of the machine has it.
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "";
    for (const Program& p : card_programs())
        for (const Size& size : kSizes) {
            const std::string file =
                dir + "/" + p.name + "-" + std::to_string(size.entrants) + ".csv";
            if (!std::filesystem::exists(file))
                std::ofstream(file, std::ios::binary) << generate_card(p.rules(), size.entrants);
            const Cores cores = size.cores;
            benchmark::RegisterBenchmark(
                ("RateBesideSort/" + std::string(p.name) + "/" + std::to_string(size.entrants) +
                 "/" + kCoresName[static_cast<int>(cores)])
                    .c_str(),
                [&p, file, python, cores](benchmark::State& s) {
                    rate_beside_sort(s, p, file, python, cores);
                })
                ->UseManualTime()
                ->Iterations(size.turns)
                ->Unit(benchmark::kMillisecond);
        }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    // Every command in the C locale: sort's comparisons, and the programs', are then bytes.
    setenv("LC_ALL", "C", 1);
    return bench::scratch_main(argc, argv, "handicap-rate-bench-", bench::register_all);
}
