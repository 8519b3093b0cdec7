#pragma once
// The back end users run: the emulated PC shown in a real terminal, described by terminfo. A
// port on the console core (pc/console_core.h), which it is put together with.
#include <memory>
#include <string>

#include "pc/console_core.h"
#include "pc/settings.h"

namespace pc {

class Terminal final : public ConsolePort {
  public:
    // Takes the controlling terminal over; throws TerminalError where it cannot be driven.
    Terminal(const Settings& settings, std::string program_name);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void show(const Display& d) override;
    void wait(std::optional<double> seconds) override;
    void poll() override;
    void close(const Display* keep) override;
    JobInterrupts job_interrupts() override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The terminal with its core: the console a user runs the programs on.
std::unique_ptr<Console> open_terminal(const Settings& settings, std::string program_name,
                                       Devices devices = {});

}  // namespace pc
