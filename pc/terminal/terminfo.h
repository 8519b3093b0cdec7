#pragma once
// The user's terminal as its terminfo description has it.
#include <string>
#include <string_view>

#include "pc/vt/capabilities.h"

namespace pc {

// Reads the description of `term`; fd is the terminal (or -1). With no_color the terminal
// keeps its own colours, as one without colour would. Throws TerminalError when the type is
// unknown or cannot place the cursor.
Capabilities load_capabilities(const std::string& term, int fd, std::string_view colorterm,
                               bool utf8, bool no_color = false);

// terminfo's own interpreter of its formats, for descriptions that need more than kAnsiMove.
std::string terminfo_format(const std::string& format, int a, int b);

}  // namespace pc
