/*
 * Drives one session from a blank screen to the farewell. The constructor wires the screen, forms,
 * printer and order form together and hands them to the handicapper through one context. run()
 * settles the colour scheme first, because later drawing uses it, then plays the title, opens the
 * race board if asked for, and enters a menu loop that has no exit of its own. What an action
 * leaves to be said, such as a printout's fate, is picked up when the menu is next drawn.
 */
#include "shell/program.h"

#include <cctype>

#include "kit/message_bar.h"
#include "kit/screen_command.h"
#include "kit/video.h"
#include "pc/unicode_text.h"
#include "shell/about_farewell.h"
#include "shell/order_form.h"
#include "shell/title_sequence.h"

namespace shell {

namespace {

// The menu's bottom line with a card kept: the way back to the board, and the race the animals
// typed in join.
kit::Text board_hint(const card::CardSession& card) {
    // Converted before it is measured, so that the limit counts screen characters and not UTF-8
    // bytes. The fixed words take 56 columns and the race at most 20 (17 and the dots), 76 in all.
    kit::Text race = pc::utf8_to_nearest_cp437(card.race_name(), '?');
    if (race.size() > 20) race = race.substr(0, 17) + "...";
    return "B: back to the race board    Animals typed in join race " + race;
}

// A notice of the card's on the bottom line: within its 80 columns.
kit::Text fitted_notice(const std::string& notice) {
    // A notice of 80 characters becomes 76 and three dots, 79 in all, which leaves the last column
    // free.
    kit::Text text = pc::utf8_to_nearest_cp437(notice, '?');
    if (text.size() > 79) text = text.substr(0, 76) + "...";
    return text;
}

// Called from the constructor's initializer list, so that the edition's file names are in the
// engine's eight screens before the order form receives that same table.
forms::ScreenTable& with_screen_files(forms::FormEngine& forms, const Edition& edition) {
    for (int n = 0; n < 8; ++n) forms.screens()[n].screen_file = kit::Text(edition.screen_files[n]);
    return forms.screens();
}

}  // namespace

// Members are built in the order the class declares them, not the order written here: a
// declaration moved in the header can hand a part something not yet built. The home and the card
// are read from start_, since the parameter has been moved from by then.
Program::Program(pc::Machine& machine, const Deliverable& deliverable, StartChoice start)
    : pc_(machine),
      edition_(deliverable.edition),
      start_(std::move(start)),
      windows_(machine),
      screen_(machine, windows_, display_scheme_),
      forms_(screen_, edition_.form_style),
      printing_(screen_, start_.home),
      order_form_(edition_, with_screen_files(forms_, edition_)),
      context_{screen_, forms_, edition_, printing_, start_.card},
      handicapper_(deliverable.make_handicapper(context_)) {}

// Whether the colour was settled is asked of the optional itself: --mono holds false, which is
// still an answer and must not bring up the question.
void Program::run() {
    pc_.set_mode(3);
    kit::SCREENCMD(pc_, kit::Text(edition_.startup_command));
    pc_.color(7, 0, 0);
    pc_.cls();
    if (start_.colour)
        display_scheme_ =
            *start_.colour ? kit::DisplayScheme::colour() : kit::DisplayScheme::monochrome();
    else
        colour_question();
    screen_.normal_colours();
    pc_.cls();
    if (start_.title) title_sequence(screen_, edition_);
    if (start_.board) handicapper_->race_board();
    main_menu();
}

// The scheme is not known yet, so the window names its own attribute, 0 on 7. Any answer but 'Y'
// can only be 'N', as wait_yes_no returns nothing else.
void Program::colour_question() {
    windows_.OPENWIN(10, 20, 3, 40, kit::MAKEATTR(0, 7), 1, 0, 1);
    windows_.WINCENTER(1, "Do you have a color monitor? (Y/N)");
    char answer = wait_yes_no(pc_);
    windows_.REMOVEWIN();
    display_scheme_ =
        answer == 'Y' ? kit::DisplayScheme::colour() : kit::DisplayScheme::monochrome();
}

void Program::main_menu() {
    for (;;) {
        screen_.normal_colours();
        pc_.cls();
        pc_.locate(1, 1);
        pc_.show_cursor(false);
        kit::SCREENCMD(pc_, kit::Text(edition_.menu_commands[display_scheme_.is_colour() ? 1 : 0]));
        screen_.normal_colours();
        for (int k = 1; k <= 4; ++k)
            kit::CENTER80(pc_, static_cast<int16_t>(8 + k), kit::Text(edition_.menu_lines[k - 1]));
        // One message fits on the line, and a printout's note goes first. The card's notice is not
        // taken in that case, so it stays for a later menu instead of being lost.
        if (auto note = printing_.take_note()) {
            if (note->reversed)
                screen_.bar.show_reversed(note->text);
            else
                screen_.bar.show(note->text);
            screen_.normal_colours();
        } else if (context_.card) {
            // What became of rows held from an earlier run, once, before the way to the board.
            const std::string notice = context_.card->take_notice();
            if (!notice.empty())
                screen_.bar.show_reversed(fitted_notice(notice));
            else
                screen_.bar.show(board_hint(*context_.card));
            screen_.normal_colours();
        }
        int action = 0;
        // Other keys are ignored. '3' gives action 3; 5 cannot be typed as a digit and is reached
        // by B alone, with a card.
        while (action == 0) {
            pc::Key key = pc_.wait_key();
            if (!key.extended() && key.ch >= '1' && key.ch <= '4') action = key.ch - '0';
            // With a card kept, B goes back to its race board.
            if (!key.extended() && context_.card && (key.ch == 'B' || key.ch == 'b')) action = 5;
        }
        switch (action) {
            case 1:
                handicapper_->handicap_loop();
                break;
            case 2:
                about_screens(screen_, edition_);
                break;
            case 3:
                order_form_loop(context_, order_form_);
                break;
            case 5:
                handicapper_->race_board();
                break;
            default:
                // Action 4, the way out: the session ends by an exception, not by a return.
                farewell(screen_, edition_);
        }
    }
}

// Takes either case and returns the capital; extended keys and all others are passed over.
char wait_yes_no(pc::Machine& pc) {
    for (;;) {
        pc::Key key = pc.wait_key();
        if (key.extended()) continue;
        char c = static_cast<char>(std::toupper(key.ch));
        if (c == 'Y' || c == 'N') return c;
    }
}

// Blanks columns 2 to 60 of rows 18 to 21, and leaves the normal colours set.
void clear_help_area(const kit::Screen& s) {
    s.pc.color(s.scheme.normal_fg, s.scheme.normal_bg);
    for (int16_t row = 18; row <= 21; ++row) {
        s.pc.locate(row, 2);
        s.pc.print(kit::Text(59, ' '));
    }
}

}  // namespace shell
