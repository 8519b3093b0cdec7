// The Windows programs' standard output on the console, under wine on a pseudo-terminal read by
// a terminal emulator: a season's card rated (--rate of the sample history, some 320 KB of
// text) to the console, beside cmd's `type` of the same text, in turns. Each is timed from its
// start to its end, the prompt's return, as a user waits for it.
// After scripts/windows, in the Linux tree it made beside the Windows one:
//   cmake -S . -B build-windows/linux -DHANDICAP_BENCHMARKS=ON
//   cmake --build build-windows/linux --target wine_console_bench
//   build-windows/linux/bench/wine_console_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_files.h"
#include "support/pty_terminal.h"
#include "support/text_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PtyTerminal;
using Clock = PtyTerminal::Clock;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string windows_path(const fs::path& p) {
    std::string out = "Z:" + p.string();
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

// A wine prefix for the run: WINEPREFIX where it is set, else one made here and removed at
// the end.
struct Prefix {
    std::string path;
    bool own = false;
    Prefix() {
        if (const char* given = std::getenv("WINEPREFIX"); given && *given) {
            path = given;
            return;
        }
        char tmpl[] = "/tmp/handicap-wine-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        path = tmpl;
        own = true;
        std::system(("WINEPREFIX=" + path + " WINEDEBUG=-all wineboot -i >/dev/null 2>&1").c_str());
    }
    ~Prefix() {
        if (!own) return;
        std::system(("WINEPREFIX=" + path + " wineserver -k >/dev/null 2>&1").c_str());
        fs::remove_all(path);
    }
    std::vector<std::string> env() const {
        return {"WINEPREFIX=" + path,
                "WINEDEBUG=-all",
                "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d",
                "TERM=xterm-256color",
                "LANG=C.UTF-8",
                "PATH=/usr/bin:/bin",
                "HOME=/tmp"};
    }
};

// Seconds from the start to the end of `wine args...` on the terminal, all its output read.
double run_on_terminal(const Prefix& prefix, std::vector<std::string> args, size_t& bytes) {
    PtyTerminal t("/usr/bin/wine", {.env = prefix.env(), .args = args, .exact_env = true});
    const auto start = t.started_at();
    if (!t.wait_exit(120)) return -1;
    bytes = t.bytes_read();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void HistoryToTheConsole(benchmark::State& state, const testing_support::ProgramFiles& program) {
    const Prefix prefix;
    const fs::path card =
        fs::path(program.folder) / "samples" / (std::string(program.name) + "-history.csv");
    const std::string exe =
        std::string(HANDICAP_WINDOWS_BUILD) + "/" + std::string(program.name) + ".exe";
    // The same text in a file, for type; the Linux program writes the bytes the Windows one does.
    const fs::path text = fs::temp_directory_path() / "handicap-wine-bench-history.txt";
    std::system(("'" + std::string(program.binary) + "' --rate '" + card.string() + "' > '" +
                 text.string() + "'")
                    .c_str());
    // The first start of wine in the prefix is not the programs'.
    size_t bytes = 0;
    run_on_terminal(prefix, {"cmd", "/c", "echo"}, bytes);
    std::vector<double> ours, theirs;
    size_t our_bytes = 0, their_bytes = 0;
    for (auto _ : state) {
        ours.push_back(run_on_terminal(prefix, {exe, "--rate", windows_path(card)}, our_bytes));
        theirs.push_back(
            run_on_terminal(prefix, {"cmd", "/c", "type", windows_path(text)}, their_bytes));
        state.SetIterationTime(ours.back());
    }
    state.counters["rate_s"] = median(ours);
    state.counters["type_s"] = median(theirs);
    state.counters["text_KB"] = static_cast<double>(fs::file_size(text)) / 1000;
    fs::remove(text);
    state.counters["terminal_KB_rate"] = static_cast<double>(our_bytes) / 1000;
    state.counters["terminal_KB_type"] = static_cast<double>(their_bytes) / 1000;
    if (median(theirs) > 0) state.counters["ratio"] = median(ours) / median(theirs);
}

const int kRegistered = [] {
    for (const testing_support::ProgramFiles& p : testing_support::kProgramFiles)
        benchmark::RegisterBenchmark(("HistoryToTheConsole/" + std::string(p.name)).c_str(),
                                     HistoryToTheConsole, p)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
