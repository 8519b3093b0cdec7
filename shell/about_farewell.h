#pragma once
// Main-menu actions 2 and 4: the about screen of the enhanced edition, and the thank-you window
// the program ends with.

namespace shell {

class Program;

// Shows the about screen until any key; the menu is drawn again afterwards.
void about_screens(Program& program);

// Leaves the thank-you window on the screen and ends the program.
[[noreturn]] void farewell(Program& program);

}  // namespace shell
