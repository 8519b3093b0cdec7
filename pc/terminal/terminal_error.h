#pragma once
#include <stdexcept>

namespace pc {

// The terminal cannot be driven (not a terminal, an unknown TERM): the reason, in one line.
struct TerminalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace pc
