#pragma once
// What makes harncap harncap and houndcap houndcap: texts, screens and small switches.
// Each deliverable defines one Edition beside its own code.
#include <array>
#include <string_view>

#include "driver/screen_file.h"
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
    // Its own screen files (its folder's screens/, compiled in), which the shell's join.
    driver::ScreenTable (*screens)();
    forms::EngineStyle form_style;

    std::string_view title_subtitle;  // second line of the title window

    // The about screen of the enhanced edition.
    std::array<std::string_view, 2> about_commands;  // monochrome, colour
    std::string_view about_prompt;
    bool about_clears_screen;  // once the key has been struck, before the menu

    // The order form.
    std::array<int, 2> order_screens;  // screen entries, monochrome and colour
    // Each product's mark when the form opens ("Y" or "N"), in the order the sheet prints them:
    // the thoroughbred, harness and greyhound handicappers.
    std::array<std::string_view, 3> order_products_marked;
    bool order_clears_bar_each_edit;  // the message bar is blanked after every field edit

    std::string_view farewell_line;  // first line of the thank-you window
};

}  // namespace shell
