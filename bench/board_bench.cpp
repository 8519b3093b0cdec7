// The race board on a season's card of each program: 100,000 entrants in races of eight. One key
// (S, which scratches or restores the marked entrant) timed from the key to the screen drawn and
// the card rewritten on disk, beside a bare locked rewrite of the same file, which is the floor:
// reading it under its lock, writing it beside itself, flushing and renaming it. And the
// memory the board holds at its most, beside the card's size.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "board/race_board.h"
#include "card/card_session.h"
#include "kit/window_stack.h"
#include "pc/files/append_file.h"
#include "pc/headless.h"
#include "pc/machine.h"
#include "support/card_files.h"
#include "support/card_programs.h"
#include "support/counted_heap.h"
#include "support/keys.h"
#include "support/scratch_main.h"

namespace bench {
namespace {

constexpr int kEntrants = 100'000;
using Clock = std::chrono::steady_clock;

// One key on the board of race 5,000 of the card: the time from the key to the board waiting
// again, its screen drawn and the card on disk.
void board_key(benchmark::State& state, const Program& p, const std::string& file) {
    const card::CardRules& rules = p.rules();
    const size_t before = heap_in_use();
    restart_heap_peak();
    auto opened = card::open_card_file(file, "R5000", rules);
    if (!std::holds_alternative<card::CardSession>(opened)) {
        state.SkipWithError("the card did not open");
        return;
    }
    card::CardSession& session = std::get<card::CardSession>(opened);
    const size_t opening = heap_peak() - before;
    const size_t held = heap_in_use() - before;
    restart_heap_peak();
    pc::Headless headless;
    pc::Machine machine(headless);
    kit::WindowStack windows(machine);
    const board::BoardLook look = board::board_look(true);
    const board::BoardHooks hooks;
    Clock::time_point typed{};
    double seconds = 0;
    int stage = 0;
    headless.on_idle = [&](pc::Headless& h, const pc::Display&) {
        if (stage == 1) seconds = std::chrono::duration<double>(Clock::now() - typed).count();
        if (stage++ == 0) {
            typed = Clock::now();
            h.type("s");
        } else {
            h.type("q");
        }
        return stage <= 2;
    };
    for (auto _ : state) {
        stage = 0;
        try {
            board::show_race_board(machine, windows, look, session, hooks, p.name);
        } catch (const pc::ScriptEnd&) {
        }
        state.SetIterationTime(seconds);
    }
    const size_t peak = heap_peak() - before;
    const size_t size = std::filesystem::file_size(file);
    state.counters["card_MiB"] = static_cast<double>(size) / (1 << 20);
    state.counters["peak_alloc_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["open_peak_MiB"] = static_cast<double>(opening) / (1 << 20);
    state.counters["open_held_MiB"] = static_cast<double>(held) / (1 << 20);
    state.counters["over_card_MiB"] =
        (static_cast<double>(peak) - static_cast<double>(size)) / (1 << 20);
}

// The floor: the same file read under its lock, one byte of it changed back and forth, and
// rewritten whole beside itself, flushed and renamed over it.
void bare_rewrite(benchmark::State& state, const std::string& file) {
    auto opened = pc::AppendFile::open(file, false);
    if (!opened.file) {
        state.SkipWithError("the card did not open");
        return;
    }
    for (auto _ : state) {
        const pc::FileChange done =
            opened.file->replace_after([](std::string_view held) -> std::optional<std::string> {
                std::string next(held);
                next.back() = next.back() == '\n' ? '\n' : next.back();
                return next;
            });
        if (done.outcome != pc::FileChange::done) {
            state.SkipWithError("the rewrite failed");
            break;
        }
    }
}

void register_all(const std::string& dir) {
    for (const Program& p : card_programs()) {
        const std::string file = dir + "/" + p.name + "-season.csv";
        std::ofstream(file, std::ios::binary) << bench::generate_card(p.rules(), kEntrants, 1987);
        const std::string name = "Board/" + p.name + "/100000/";
        benchmark::RegisterBenchmark((name + "key_to_screen_and_file").c_str(),
                                     [&p, file](benchmark::State& s) { board_key(s, p, file); })
            ->UseManualTime()
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "bare_locked_rewrite").c_str(),
                                     [file](benchmark::State& s) { bare_rewrite(s, file); })
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    return bench::scratch_main(argc, argv, "handicap-board-bench-", bench::register_all);
}
