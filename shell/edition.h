#pragma once
// What makes harncap harncap and houndcap houndcap: texts, screen names and small switches.
// Each deliverable defines one Edition beside its own code.
#include <array>
#include <string_view>

namespace shell {

struct Edition {
    std::string_view program_name;  // "harncap"
    std::string_view description;   // one line for --help
    std::string_view startup_command;
    std::array<std::string_view, 2> menu_commands;  // monochrome, colour
    std::array<std::string_view, 4> menu_lines;
};

}  // namespace shell
