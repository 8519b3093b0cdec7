#pragma once
// The back end a user runs the programs on (a terminal, a Windows console, a web page): the
// PC's keyboard and screen for the whole run, given back when it ends.
#include <stdexcept>

#include "pc/backend.h"

namespace pc {

// The console cannot be driven (not a terminal, an unknown TERM): the reason, in one line.
struct TerminalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Console : public Backend {
  public:
    // Gives the console back; with keep_screen the last frame stays on it, above the prompt.
    virtual void close(bool keep_screen) = 0;
};

}  // namespace pc
