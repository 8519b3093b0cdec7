#pragma once
// A whole program run in-process on the headless PC.
#include <memory>
#include <optional>
#include <string>

#include "pc/headless.h"
#include "pc/program_exit.h"
#include "shell/assembly.h"

namespace testing_support {

// Runs a program until it ends (its exit code) or waits with nothing left to type.
inline std::optional<int> run_to_end(shell::Program& program) {
    try {
        program.run();
    } catch (const pc::ScriptEnd&) {
        return std::nullopt;
    } catch (const pc::ProgramExit& e) {
        return e.code;
    }
}

// Menu action 1 that does nothing: for the parts of a program around it.
struct NoHandicapper : shell::Handicapper {
    int runs = 0;
    void handicap_loop() override { ++runs; }
};

inline shell::Deliverable without_handicapper(const shell::Edition& edition) {
    return {edition, [](shell::Context&) { return std::make_unique<NoHandicapper>(); }};
}

class Session {
  public:
    explicit Session(const shell::Deliverable& deliverable, shell::StartChoice start = {})
        : assembly(headless, deliverable, start) {}
    // The edition's shell with a menu action 1 that does nothing.
    explicit Session(const shell::Edition& edition) : Session(without_handicapper(edition)) {}

    // Runs until the program ends or waits with nothing left to type; returns the exit code
    // when it ended.
    std::optional<int> run() { return run_to_end(program); }

    // The deliverable's own handicapper, for a look at what it keeps.
    template <class H>
    H& handicapper() {
        return dynamic_cast<H&>(program.handicapper());
    }

    const pc::Display& screen() const { return headless.last_frame(); }
    std::string row(int r) const { return pc::row_text(machine.display(), r); }
    std::string text(int r, int c, int n) const {
        return pc::cells_text(machine.display(), r, c, n);
    }
    uint8_t attr(int r, int c) const { return machine.display().attr(r, c); }

    pc::Headless headless;
    shell::Assembly assembly;
    pc::Machine& machine = assembly.machine;
    driver::ScreenDriver& screen_driver = assembly.screen_driver;
    shell::Program& program = assembly.program;
    shell::Context& context = program.context();
};

}  // namespace testing_support
