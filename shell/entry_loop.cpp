#include "shell/entry_loop.h"

#include "card/card_screen.h"
#include "kit/message_bar.h"
#include "pc/cp437.h"
#include "shell/order_form.h"
#include "shell/program.h"

namespace shell {
namespace {

constexpr Printout kRaceCard{"race card", "card"};

void print_race_card(Program& p, const card::Race& race, const card::CardRules& rules) {
    for (const kit::Text& line : card::card_printout(race, rules)) {
        p.printer.print(line);
        p.printer.line_end();
    }
    finish_printout(p, kRaceCard);
}

}  // namespace

// On the card before the question appears, or the reason it is not on the bar.
void EntryLoop::keep_on_card(card::CardSession& card, const card::CardRow& row) {
    const std::string why = card.keep(row);
    if (why.empty()) return;
    auto& pc = program_.pc;
    const auto& s = program_.display_scheme;
    kit::Text text = "Not kept on the card: " + pc::utf8_to_cp437_or(why, '?');
    if (text.size() > 78) text = text.substr(0, 75) + "...";
    pc.tone(1200, 5);
    kit::SHOWMSG(pc, kit::kMessageRow, s.normal_bg, s.normal_fg, text);
    pc.color(s.normal_fg, s.normal_bg);
}

void EntryLoop::show_race(card::CardSession& card) {
    const card::Race race = card.race();
    if (race.placings.empty()) return;
    Program& p = program_;
    const auto answer =
        card::show_card_screen(p.pc, p.windows, card::card_look(p.display_scheme.is_colour()), race,
                               p.edition.program_name);
    if (answer == card::CardAnswer::print) print_race_card(p, race, card.rules());
}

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
        const card::CardRow row = p.card() ? card_row() : card::CardRow{};
        const int16_t rating = rate();
        p.clear_help_area();
        pc.tone(1200, 4);
        kit::CENTERHELP(pc, 19, kit::Text(style_.rating_text) + kit::number_text(long{rating}));
        if (p.card()) keep_on_card(*p.card(), row);
        kit::CENTERHELP(pc, 21, kit::Text(style_.another_question));
        if (p.wait_yes_no() != 'Y') {
            if (p.card()) show_race(*p.card());
            return;
        }
    }
}

}  // namespace shell
