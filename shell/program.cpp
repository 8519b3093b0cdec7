#include "shell/program.h"

#include <cctype>

#include "kit/screen_command.h"
#include "kit/video.h"
#include "pc/program_exit.h"
#include "shell/about_farewell.h"
#include "shell/order_form.h"
#include "shell/title_sequence.h"

namespace shell {

namespace {

forms::ScreenTable& with_screen_files(forms::FormEngine& forms, const Edition& edition) {
    for (int n = 0; n < 8; ++n) forms.screens()[n].screen_file = kit::Text(edition.screen_files[n]);
    return forms.screens();
}

}  // namespace

Program::Program(pc::Machine& machine, const Deliverable& deliverable, StartChoice start)
    : pc(machine),
      edition(deliverable.edition),
      windows(machine),
      printer(machine),
      forms(machine, display_scheme, edition.form_style),
      order_form(edition, with_screen_files(forms, edition)),
      start_(start),
      handicapper_(deliverable.make_handicapper(*this)) {}

void Program::run() {
    pc.set_mode(3);
    kit::SCREENCMD(pc, kit::Text(edition.startup_command));
    pc.color(7, 0, 0);
    pc.cls();
    if (start_.colour)
        display_scheme =
            *start_.colour ? kit::DisplayScheme::colour() : kit::DisplayScheme::monochrome();
    else
        colour_question();
    normal_colours();
    pc.cls();
    if (start_.title) title_sequence(*this);
    main_menu();
}

void Program::colour_question() {
    windows.OPENWIN(10, 20, 3, 40, kit::MAKEATTR(0, 7), 1, 0, 1);
    windows.WINCENTER(1, "Do you have a color monitor? (Y/N)");
    char answer = wait_yes_no();
    windows.REMOVEWIN();
    display_scheme =
        answer == 'Y' ? kit::DisplayScheme::colour() : kit::DisplayScheme::monochrome();
}

void Program::main_menu() {
    for (;;) {
        normal_colours();
        pc.cls();
        pc.locate(1, 1);
        pc.show_cursor(false);
        kit::SCREENCMD(pc, kit::Text(edition.menu_commands[display_scheme.is_colour() ? 1 : 0]));
        normal_colours();
        for (int k = 1; k <= 4; ++k)
            kit::CENTER80(pc, static_cast<int16_t>(8 + k), kit::Text(edition.menu_lines[k - 1]));
        if (!menu_note_.empty()) {
            const auto& s = display_scheme;
            kit::SHOWMSG(pc, kit::kMessageRow, menu_note_reversed_ ? s.normal_bg : s.normal_fg,
                         menu_note_reversed_ ? s.normal_fg : s.normal_bg, menu_note_);
            menu_note_.clear();
            normal_colours();
        }
        int action = 0;
        while (action == 0) {
            pc::Key key = pc.wait_key();
            if (!key.extended() && key.ch >= '1' && key.ch <= '4') action = key.ch - '0';
        }
        switch (action) {
            case 1:
                handicapper_->handicap_loop();
                break;
            case 2:
                about_screens(*this);
                break;
            case 3:
                order_form_loop(*this);
                break;
            default:
                farewell(*this);
        }
    }
}

char Program::wait_yes_no() {
    for (;;) {
        pc::Key key = pc.wait_key();
        if (key.extended()) continue;
        char c = static_cast<char>(std::toupper(key.ch));
        if (c == 'Y' || c == 'N') return c;
    }
}

void Program::clear_help_area() {
    pc.color(display_scheme.normal_fg, display_scheme.normal_bg);
    for (int16_t row = 18; row <= 21; ++row) {
        pc.locate(row, 2);
        pc.print(kit::Text(59, ' '));
    }
}

void Program::normal_colours() {
    pc.color(display_scheme.normal_fg, display_scheme.normal_bg, display_scheme.border_colour);
}

void Program::reversed_colours() {
    pc.color(display_scheme.normal_bg, display_scheme.normal_fg);
}

void Program::note_for_menu(const kit::Text& text, bool reversed) {
    menu_note_ = text;
    menu_note_reversed_ = reversed;
}

}  // namespace shell
