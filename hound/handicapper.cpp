#include "hound/handicapper.h"

#include "forms/form_engine.h"
#include "hound/greyhound_rating.h"
#include "kit/message_bar.h"

namespace hound {

void DogHandicapper::attach_screens(forms::ScreenTable& screens) {
    for (int entry : {kDogScreenMono, kDogScreenColour}) {
        auto& e = screens[entry - 1];
        e.fields = forms::read_field_table(kDogFields);
        e.steps = &screen_;
    }
}

void DogHandicapper::handicap_loop(shell::Program& program) {
    screen_.bind(program);
    auto& pc = program.pc;
    const auto& scheme = program.display_scheme;
    for (;;) {
        program.normal_colours();
        pc.locate(1, 1);
        pc.show_cursor(false);
        pc.cls();
        program.forms.shown_screen = program.edition.redraw_screen;
        const int screen = scheme.scheme_offset == 0 ? kDogScreenMono : kDogScreenColour;
        enter_dog(program, screen, true);
        program.clear_help_area();
        for (;;) {
            program.clear_help_area();
            kit::SHOWMSG(pc, kit::kMessageRow, scheme.normal_fg, scheme.normal_bg, "  ");
            pc.tone(1200, 5);
            kit::CENTERHELP(pc, 19, "Is this information correct? (Y/N)");
            if (program.wait_yes_no() == 'Y') break;
            enter_dog(program, screen, false);
        }
        program.clear_help_area();
        rating_ = compute_dog_rating(dog_entry_);
        pc.tone(1200, 4);
        kit::CENTERHELP(pc, 19, "The rating of this dog is" + kit::number_text(long{rating_}));
        kit::CENTERHELP(pc, 21, "Handicap another dog? (Y/N)");
        if (program.wait_yes_no() != 'Y') return;
    }
}

// The form, and then the remark total once more: a form finished without the move from the
// outside-remarks field, or with the inside remarks raised afterwards, would otherwise be
// rated on more remarks than there were races.
void DogHandicapper::enter_dog(shell::Program& program, int screen, bool fresh) {
    program.forms.run_form(screen, fresh);
    while (remark_total_refused(program)) {
        show_field_help(program, program.forms.current_field);
        program.forms.edit_form();
    }
}

}  // namespace hound
