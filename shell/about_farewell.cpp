#include "shell/about_farewell.h"

#include "kit/message_bar.h"
#include "kit/screen_command.h"
#include "kit/video.h"
#include "pc/program_exit.h"
#include "shell/program.h"

namespace shell {
namespace {

void blank_screen(pc::Machine& pc) {
    pc.cls();
    pc.locate(1, 1);
    pc.show_cursor(false);
}

}  // namespace

void about_screens(Program& p) {
    blank_screen(p.pc);
    const auto& s = p.display_scheme;
    kit::SCREENCMD(p.pc, kit::Text(p.edition.about_commands[s.is_colour() ? 1 : 0]));
    kit::SHOWMSG(p.pc, kit::kMessageRow, s.normal_fg, s.normal_bg,
                 kit::Text(p.edition.about_prompt));
    p.pc.wait_key();
    if (p.edition.about_clears_screen) blank_screen(p.pc);
}

void farewell(Program& p) {
    p.pc.color(7, 0, 0);
    p.pc.cls();
    p.windows.OPENWIN(10, 8, 4, 64, kit::MAKEATTR(0, 7), 1, 0, 1);
    p.windows.WINCENTER(1, kit::Text(p.edition.farewell_line));
    p.windows.WINCENTER(2, "Don't forget to register your program!");
    // The window is the last thing the user sees, and stays in the terminal afterwards.
    p.pc.show_frame();
    throw pc::ProgramExit{0, true};
}

}  // namespace shell
