#include "shell/entry_loop.h"

#include "kit/message_bar.h"
#include "shell/program.h"

namespace shell {

void EntryLoop::edit(int screen, bool fresh) {
    program_.forms.run_form(screen, fresh);
}

void EntryLoop::confirm_chime() {
    auto& pc = program_.pc;
    const auto& s = program_.display_scheme;
    if (style_.confirm_blanks_first) {
        program_.clear_help_area();
        kit::SHOWMSG(pc, kit::kMessageRow, s.normal_fg, s.normal_bg, "  ");
    }
    for (const Chime& c : style_.confirm_chime)
        if (c.hz > 0) pc.tone(c.hz, c.ticks);
    if (!style_.confirm_blanks_first) program_.clear_help_area();
}

void EntryLoop::handicap_loop() {
    Program& p = program_;
    pc::Machine& pc = p.pc;
    const auto& s = p.display_scheme;
    const int screen = s.is_colour() ? style_.colour_screen : style_.mono_screen;
    for (;;) {  // a new animal
        p.normal_colours();
        pc.locate(1, 1);
        pc.show_cursor(false);
        pc.cls();
        p.forms.shown_screen = p.edition.redraw_screen;
        edit(screen, true);
        p.clear_help_area();
        for (;;) {  // until the animal is confirmed and passes the record check
            confirm_chime();
            kit::CENTERHELP(pc, 19, kit::Text(style_.confirm_question));
            if (p.wait_yes_no() != 'Y') {
                edit(screen, false);
                continue;
            }
            auto fault = record_fault();
            if (!fault) break;
            pc.tone(1200, 5);
            kit::SHOWMSG(pc, kit::kMessageRow, s.normal_bg, s.normal_fg, kit::Text(*fault));
            if (p.wait_yes_no() != 'Y') return;  // the animal is dropped
            edit(screen, false);
        }
        const int16_t rating = rate();
        p.clear_help_area();
        pc.tone(1200, 4);
        kit::CENTERHELP(pc, 19, kit::Text(style_.rating_text) + kit::number_text(long{rating}));
        kit::CENTERHELP(pc, 21, kit::Text(style_.another_question));
        if (p.wait_yes_no() != 'Y') return;
    }
}

}  // namespace shell
