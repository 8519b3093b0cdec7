/*
 * Both screens draw through the kit's screen, but the about screen waits for a key and returns to
 * its caller, while the farewell leaves by an exception.
 */
#include "shell/about_farewell.h"

#include "kit/message_bar.h"
#include "kit/screen_command.h"
#include "kit/video.h"
#include "pc/program_exit.h"

namespace shell {
namespace {

void blank_screen(pc::Machine& pc) {
    pc.cls();
    pc.locate(1, 1);
    pc.show_cursor(false);
}

}  // namespace

void about_screens(kit::Screen& s, const Edition& edition) {
    blank_screen(s.pc);
    kit::SCREENCMD(s.pc, kit::Text(edition.about_commands[s.scheme.is_colour() ? 1 : 0]));
    s.bar.show(kit::Text(edition.about_prompt));
    s.pc.wait_key();
    if (edition.about_clears_screen) blank_screen(s.pc);
}

void farewell(kit::Screen& s, const Edition& edition) {
    s.pc.color(7, 0, 0);
    s.pc.cls();
    s.windows.OPENWIN(10, 8, 4, 64, kit::MAKEATTR(0, 7), 1, 0, 1);
    s.windows.WINCENTER(1, kit::Text(edition.farewell_line));
    s.windows.WINCENTER(2, "Don't forget to register your program!");
    // The window is the last thing the user sees, and stays in the terminal afterwards.
    s.pc.show_frame();
    // Unwinds out of the running program to the launcher, which closes the terminal with this
    // screen kept and returns 0 as the exit code.
    throw pc::ProgramExit{0, true};
}

}  // namespace shell
