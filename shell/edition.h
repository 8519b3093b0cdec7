#pragma once
// What makes harncap harncap and houndcap houndcap: texts, screen names and small switches.
// Each deliverable defines one Edition beside its own code.
#include <array>
#include <string_view>

#include "forms/form_engine.h"

namespace shell {

struct Edition {
    std::string_view program_name;  // "harncap"
    std::string_view description;   // one line for --help
    std::string_view startup_command;
    std::array<std::string_view, 2> menu_commands;  // monochrome, colour
    std::array<std::string_view, 4> menu_lines;

    // The screen table's files, entries 1-8 ("" for an entry the program does not use).
    std::array<std::string_view, 8> screen_files;
    forms::EngineStyle form_style;
    // Set as shown_screen to have run_form draw a screen again: no run_form ever draws it.
    int redraw_screen;
};

}  // namespace shell
