// Hot paths on the headless PC: whole sessions, the form engine's repaint, the screen driver
// drawing a screen file, and the renderer painting a whole screen.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "driver/screen_file.h"
#include "kit/screen_command.h"
#include "support/bench_run.h"
#include "support/probe.h"
#include "support/program_kit.h"

namespace bench {
namespace {

// Start-up with a colour answer, one animal described and rated as its kit types it, back to
// the menu, quit.
std::vector<std::string> rating_session(Deliverable which) {
    std::vector<std::string> stages = {"y1"};
    for (const testing_support::KeyStep& step : kit_of(which).rating)
        stages.emplace_back(step.keys);
    stages.insert(stages.end(), {"n", "4"});
    return stages;
}

void session(benchmark::State& state, Deliverable which, bool rendered) {
    const auto stages = rating_session(which);
    std::optional<pc::Capabilities> caps;
    if (rendered) caps = xterm_capabilities();
    {
        // The script must still rate an animal and quit, or the figure means nothing.
        Run check(which, caps);
        bool rated = false;
        const auto code = check.play(stages, [&](const pc::Display& d) {
            rated = rated || pc::cells_text(d, 19, 1, 80).find(kit_of(which).rating_text) !=
                                 std::string::npos;
        });
        if (code != 0 || !rated) {
            state.SkipWithError("the session script no longer rates an animal and quits");
            return;
        }
        if (rendered) state.counters["bytes"] = static_cast<double>(check.backend.bytes());
        state.counters["frames"] = check.backend.frames();
    }
    for (auto _ : state) {
        Run run(which, caps);
        benchmark::DoNotOptimize(run.play(stages));
    }
}

// The engine's repaint of every field of the entry screen (a second run of the same form).
void form_repaint(benchmark::State& state, Deliverable which) {
    Run run(which);
    testing_support::type_keys(run.backend, "y1");
    bool at_form = false;
    run.backend.on_idle = [&](pc::Headless&, const pc::Display&) {
        forms::FormEngine& forms = run.program.context().forms;
        at_form = forms.field_count() > 0;
        if (!at_form) return false;
        for (auto _ : state) {
            testing_support::Probe::normalise_fields(forms);
            benchmark::DoNotOptimize(forms.texts());
        }
        state.SetItemsProcessed(state.iterations() * forms.field_count());
        return false;
    };
    run.run();
    if (!at_form) state.SkipWithError("key 1 did not open the entry screen");
}

// A show command through the video BIOS to the screen driver, which draws the screen file.
void screen_file_draw(benchmark::State& state, Deliverable which, const std::string& command) {
    BenchPc backend(std::nullopt, "");
    pc::Machine machine(backend);
    driver::ScreenDriver screen_driver(machine, shell::screens_of(edition_of(which)));
    machine.set_mode(3);
    const kit::Text text(command);
    kit::SCREENCMD(machine, text);  // the first draw reads the file; later ones find it read
    for (auto _ : state) {
        kit::SCREENCMD(machine, text);
        benchmark::DoNotOptimize(machine.peek(pc::kColourSegment, 0));
    }
    if (screen_driver.screens_drawn() != static_cast<int>(state.iterations()) + 1)
        state.SkipWithError("the driver did not draw the screen");
}

// Reading every embedded screen file, as the driver does once for each screen it shows.
void screen_file_parse(benchmark::State& state) {
    std::vector<driver::ScreenTable> every_table = {shell::screen_files()};
    for (Deliverable d : shell::all_programs()) every_table.push_back(edition_of(d).screens());
    int64_t screens = 0;
    for (auto _ : state) {
        for (driver::ScreenTable table : every_table) {
            for (const driver::EmbeddedScreen& s : table) {
                auto image = driver::parse_screen_file(s.source);
                benchmark::DoNotOptimize(image);
                ++screens;
            }
        }
    }
    state.SetItemsProcessed(screens);
}

// The whole menu painted onto a terminal whose content is unknown (after a resize or a
// resume from Ctrl-Z).
void full_repaint(benchmark::State& state, Deliverable which) {
    Run run(which);
    pc::Display menu{};
    run.play({"y"}, [&](const pc::Display& d) { menu = d; });
    pc::Renderer renderer(xterm_capabilities(), std::string(edition_of(which).program_name));
    size_t bytes = 0;
    for (auto _ : state) {
        renderer.forget();
        bytes = renderer.frame(menu).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void register_all() {
    for (Deliverable w : shell::all_programs()) {
        const std::string p = name_of(w);
        benchmark::RegisterBenchmark(("Session/" + p + "/headless").c_str(),
                                     [w](benchmark::State& s) { session(s, w, false); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Session/" + p + "/rendered").c_str(),
                                     [w](benchmark::State& s) { session(s, w, true); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("FormRepaint/" + p).c_str(), [w](benchmark::State& s) {
            form_repaint(s, w);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("FullRepaint/" + p + "/menu").c_str(),
                                     [w](benchmark::State& s) { full_repaint(s, w); })
            ->Unit(benchmark::kMicrosecond);
    }
    // Each program's colour menu, and its colour entry screen named in capitals.
    for (Deliverable w : shell::all_programs())
        for (const std::string& command : {std::string(edition_of(w).menu_commands[1]),
                                           "~X:S=" + std::string(kit_of(w).entry_screen) + "/"})
            benchmark::RegisterBenchmark(
                ("ScreenFileDraw/" + command).c_str(),
                [w, command](benchmark::State& s) { screen_file_draw(s, w, command); })
                ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ScreenFileParse/all", screen_file_parse)
        ->Unit(benchmark::kMicrosecond);
}

const bool registered = (register_all(), true);

}  // namespace
}  // namespace bench
