#pragma once
// A whole program in-process on the headless PC, as the benchmarks drive it: nothing is kept
// for assertions, and with a renderer every frame is also made into the bytes a real terminal
// would be sent.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/headless.h"
#include "pc/program_exit.h"
#include "pc/terminal/terminfo.h"
#include "pc/vt/capabilities.h"
#include "pc/vt/renderer.h"
#include "shell/all_programs.h"
#include "shell/assembly.h"
#include "support/keys.h"
#include "support/program_kit.h"
#include "support/session.h"

namespace bench {

// A program under measurement, one of shell::all_programs().
using Deliverable = const shell::Deliverable*;

inline const shell::Edition& edition_of(Deliverable d) {
    return d->edition;
}

inline std::string name_of(Deliverable d) {
    return std::string(d->edition.program_name);
}

// What the benchmarks know of it beyond what it shows: how an animal is typed in.
inline const testing_support::ProgramKit& kit_of(Deliverable d) {
    return testing_support::kit_of(d->edition.program_name);
}

// The terminal most users have today, as its terminfo entry describes it.
inline pc::Capabilities xterm_capabilities() {
    return pc::load_capabilities("xterm-256color", -1, "", true);
}

// The headless PC; with capabilities, each frame also goes through the terminal's renderer.
class BenchPc : public pc::Headless {
  public:
    explicit BenchPc(const std::optional<pc::Capabilities>& caps, std::string_view name) {
        if (!caps) return;
        renderer_.emplace(*caps, std::string(name));
        bytes_ += renderer_->begin().size();
    }

    void frame_shown(const pc::Display& now) override {
        if (renderer_) bytes_ += renderer_->frame(now).size();
    }
    // A long run would otherwise keep every video BIOS call and port write.
    void record(const pc::Event&) override {}

    // Bytes written to the terminal so far.
    size_t bytes() const { return bytes_; }

  private:
    std::optional<pc::Renderer> renderer_;
    size_t bytes_ = 0;
};

// One run of a deliverable, from start-up.
struct Run {
    explicit Run(Deliverable which, const std::optional<pc::Capabilities>& caps = std::nullopt)
        : backend(caps, edition_of(which).program_name), assembly(backend, *which) {}

    // Runs until the program ends (its exit code) or waits with nothing left to type.
    std::optional<int> run() { return testing_support::run_to_end(program); }

    // Types the first stage at once and each further one when the program waits for a key
    // with nothing left to read; `at_wait` sees the screen at every such wait.
    std::optional<int> play(const std::vector<std::string>& stages,
                            std::function<void(const pc::Display&)> at_wait = {}) {
        size_t next = 1;
        testing_support::type_keys(backend, stages.front());
        backend.on_idle = [&](pc::Headless& h, const pc::Display& d) {
            if (at_wait) at_wait(d);
            if (next >= stages.size()) return false;
            testing_support::type_keys(h, stages[next++]);
            return true;
        };
        return run();
    }

    BenchPc backend;
    shell::Assembly assembly;
    pc::Machine& machine = assembly.machine;
    shell::Program& program = assembly.program;
};

// Cells whose character or attribute differ between two frames.
inline int cells_changed(const pc::Display& a, const pc::Display& b) {
    int n = 0;
    for (int i = 0; i < pc::kPageBytes; i += 2)
        n += a.cells[i] != b.cells[i] || a.cells[i + 1] != b.cells[i + 1];
    return n;
}

}  // namespace bench
