#pragma once
// The back end users run: the emulated PC shown in a real terminal, described by terminfo,
// its keys read through our key decoder and its screen written by our renderer. A port on the
// console core (pc/console_core.h).
#include <memory>
#include <string>

#include "pc/console_core.h"
#include "pc/settings.h"

namespace pc {

// The controlling terminal taken over, with its core: the console a user runs the programs
// on. Throws TerminalError where there is no terminal, or one that cannot be driven.
std::unique_ptr<Console> open_terminal(const Settings& settings, std::string program_name,
                                       Devices devices = {});

}  // namespace pc
