#pragma once
// A whole program run in-process on the headless PC.
#include <memory>
#include <optional>
#include <string>

#include "driver/screen_driver.h"
#include "pc/headless.h"
#include "pc/machine.h"
#include "pc/program_exit.h"
#include "shell/program.h"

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

class Session {
  public:
    Session(const shell::Edition& edition, shell::Handicapper& handicapper)
        : machine(headless), screen_driver(machine), program(machine, edition, handicapper) {}

    // Runs until the program ends or waits with nothing left to type; returns the exit code
    // when it ended.
    std::optional<int> run() { return run_to_end(program); }

    const pc::Display& screen() const { return headless.last_frame(); }
    std::string row(int r) const { return pc::row_text(machine.display(), r); }
    std::string text(int r, int c, int n) const {
        return pc::cells_text(machine.display(), r, c, n);
    }
    uint8_t attr(int r, int c) const { return machine.display().attr(r, c); }

    pc::Headless headless;
    pc::Machine machine;
    driver::ScreenDriver screen_driver;
    shell::Program program;
};

struct NoHandicapper : shell::Handicapper {
    int runs = 0;
    void handicap_loop(shell::Program&) override { ++runs; }
};

}  // namespace testing_support
