// What one keystroke costs in-process, through the terminal's real renderer: the time from
// the key to the frame that answers it, and the bytes and cells that frame writes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/bench_run.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// A key whose answer is measured, and the keys that then bring the program back to where the
// next stroke starts (not measured).
struct Stroke {
    std::string key;
    std::string restore = {};
};

struct KeyCase {
    std::string name;
    Deliverable program;
    const char* setup;            // from start-up to where the first stroke is typed
    std::vector<Stroke> strokes;  // typed in turn, round and round
    // What the answer to the first stroke shows; a key that stopped doing this is reported,
    // not timed.
    std::function<bool(const pc::Display&)> answered;
};

std::vector<Stroke> digits_then_left() {
    std::vector<Stroke> out;
    for (char d = '0'; d <= '9'; ++d) out.push_back({std::string(1, d), "{Left}"});
    return out;
}

bool shows(const pc::Display& d, int row, std::string_view text) {
    return pc::cells_text(d, row, 1, pc::kColumns).find(text) != std::string::npos;
}

bool field_one_has_0(const pc::Display& d) {
    return d.ch(2, 50) == '0' && d.cursor_col == 51;
}
bool refused(const pc::Display& d) {
    return shows(d, 25, "Only numeric values");
}
bool in_entry_screen(const pc::Display& d) {
    return d.cursor_row == 2 && d.cursor_col == 50;
}
bool on_menu(const pc::Display& d) {
    return shows(d, 12, "4. Quit the Program");
}

// Each kind of stroke, for every program in turn.
const std::vector<KeyCase>& key_cases() {
    static const std::vector<KeyCase> cases = [] {
        using Answer = std::function<bool(const pc::Display&)>;
        struct Kind {
            const char* name;
            const char* setup;
            std::vector<Stroke> strokes;
            std::function<Answer(Deliverable)> answered;
        };
        auto always = [](Answer a) { return [a](Deliverable) { return a; }; };
        const Kind kinds[] = {
            // A digit typed into the name field, then Left back onto it.
            {"DigitInField", "y1", digits_then_left(), always(field_one_has_0)},
            // A letter in a numeric field: refused with a tick and a message on row 25.
            {"RefusedKey", "y1{CR}", {{"x"}}, always(refused)},
            // Enter: the next field, and its help in place of the last one's.
            {"NextField",
             "y1",
             {{"{CR}"}},
             [](Deliverable p) -> Answer {
                 const std::string help(kit_of(p).second_field_help);
                 return [help](const pc::Display& d) {
                     return d.cursor_row == 4 && shows(d, 19, help);
                 };
             }},
            // Menu key 1: the entry screen drawn over the menu (then finished and left).
            {"OpenEntryScreen", "y", {{"1", "{Esc}yn"}}, always(in_entry_screen)},
            // Menu key 2: the about screen over the menu.
            {"AboutScreen",
             "y",
             {{"2", " "}},
             [](Deliverable p) -> Answer {
                 const std::string prompt(edition_of(p).about_prompt);
                 return [prompt](const pc::Display& d) {
                     return shows(d, 25, prompt.substr(0, prompt.find_last_not_of(' ') + 1));
                 };
             }},
            // The key that ends the about screen: the whole menu drawn again.
            {"MenuRedraw", "y2", {{" ", "2"}}, always(on_menu)},
        };
        std::vector<KeyCase> out;
        for (const Kind& k : kinds)
            for (Deliverable p : shell::all_programs())
                out.push_back({name_of(p) + "/" + k.name, p, k.setup, k.strokes, k.answered(p)});
        return out;
    }();
    return cases;
}

void keystroke(benchmark::State& state, const KeyCase& c) {
    Run run(c.program, xterm_capabilities());
    testing_support::type_keys(run.backend, c.setup);

    // Two rounds of strokes first, untimed, so the figures are those of the steady state (the
    // first refusal writes its message, later ones find it there).
    size_t warm_up = 2 * c.strokes.size();
    size_t stroke = 0;
    bool awaiting_answer = false, timing = false, checked = false;
    pc::Display before{};
    Clock::time_point sent{};
    size_t bytes_before = 0;
    double answer_seconds = 0;
    double keys = 0, bytes = 0, cells = 0;

    run.backend.on_idle = [&](pc::Headless& h, const pc::Display& now) {
        const auto answered_at = Clock::now();
        const Stroke& s = c.strokes[stroke % c.strokes.size()];
        if (awaiting_answer) {
            awaiting_answer = false;
            if (!checked) {
                checked = true;
                if (!c.answered(now)) {
                    state.SkipWithError("the key no longer does what this benchmark measures");
                    return false;
                }
            }
            if (timing) {
                answer_seconds += std::chrono::duration<double>(answered_at - sent).count();
                keys += 1;
                bytes += static_cast<double>(run.backend.bytes() - bytes_before);
                cells += cells_changed(before, now);
            }
            ++stroke;
            if (!s.restore.empty()) {
                testing_support::type_keys(h, s.restore);
                return true;
            }
        }
        if (warm_up > 0) {
            --warm_up;
        } else {
            if (timing) state.SetIterationTime(answer_seconds);
            answer_seconds = 0;
            if (!state.KeepRunning()) return false;
            timing = true;
        }
        const Stroke& next = c.strokes[stroke % c.strokes.size()];
        before = now;
        testing_support::type_keys(h, next.key);
        awaiting_answer = true;
        bytes_before = run.backend.bytes();
        sent = Clock::now();
        return true;
    };
    if (run.run() && !state.error_occurred())
        state.SkipWithError("the program ended during the strokes");
    if (keys > 0) {
        state.counters["bytes/key"] = bytes / keys;
        state.counters["cells/key"] = cells / keys;
    }
}

const bool registered = [] {
    for (const KeyCase& c : key_cases())
        benchmark::RegisterBenchmark(("Keystroke/" + c.name).c_str(),
                                     [&c](benchmark::State& s) { keystroke(s, c); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
}  // namespace bench
