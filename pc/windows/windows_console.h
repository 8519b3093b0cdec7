#pragma once
// The back end users run on Windows: the emulated PC in a Windows console (the classic console
// or Windows Terminal), its keys read as key events with the PC's own scan codes, its screen
// written as cells into a screen buffer of its own, which gives the user's back at the end. A
// port on the console core (pc/console_core.h), which it is put together with.
#include <memory>
#include <string>

#include "pc/console_core.h"
#include "pc/settings.h"

namespace pc {

// The console window taken over, with its core: what a user runs the programs on. Throws
// TerminalError where standard input is no console.
std::unique_ptr<Console> open_windows_console(const Settings& settings, std::string program_name,
                                              Devices devices = {});

}  // namespace pc
