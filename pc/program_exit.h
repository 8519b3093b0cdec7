#pragma once
// The end of the program, carried up the call stack to main so that the terminal is restored.
#include <string>

namespace pc {

struct ProgramExit {
    int code = 0;
    // A normal DOS termination leaves the screen as it is; a signal or an error does not.
    bool keep_screen = true;
    std::string message{};  // for standard error once the screen is gone
    // The signal that ended it: raised again once the terminal is restored, so that the
    // parent sees how the program ended (a shell loop stops on Ctrl-C).
    int signal = 0;
};

}  // namespace pc
