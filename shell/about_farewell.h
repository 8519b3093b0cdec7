#pragma once
// Main-menu actions 2 and 4: the about screen of the enhanced edition, and the thank-you window
// the program ends with.

#include "kit/screen.h"
#include "shell/edition.h"

namespace shell {

// Shows the about screen until any key; the menu is drawn again afterwards.
void about_screens(kit::Screen& screen, const Edition& edition);

// Leaves the thank-you window on the screen and ends the program.
[[noreturn]] void farewell(kit::Screen& screen, const Edition& edition);

}  // namespace shell
