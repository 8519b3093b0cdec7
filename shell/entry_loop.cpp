#include "shell/entry_loop.h"

#include "board/board_printout.h"
#include "board/race_board.h"
#include "kit/message_bar.h"
#include "pc/cp437.h"
#include "pc/keys.h"
#include "shell/printing.h"

namespace shell {
namespace {

// The tone of news the user must not miss on the bottom line.
constexpr kit::Tone kAlert{1200, 5};
// The help area's width: columns 2 to 60.
constexpr int kHelpWidth = 59;

// The race on paper; what became of it, for the board's status line.
kit::Text print_race_card(Printing& printing, const card::Race& race, const card::CardRules& rules,
                          const card::Pricing& pricing) {
    for (const kit::Text& line : board::card_printout(race, rules, pricing)) {
        printing.printer().print(line);
        printing.printer().line_end();
    }
    printing.finish(kRaceCard);
    const auto note = printing.take_note();
    return note ? note->text : kit::Text();
}

}  // namespace

// On the card before the question appears, or the reason it is not on the bar.
void EntryLoop::keep_on_card(card::CardSession& card, const card::CardRow& row) {
    const int held = card.held();
    const std::string why = card.keep(row);
    if (why.empty()) return;
    kit::Screen& s = context_.screen;
    // Held: in the held rows' file at once where it could take it, and on the card with the
    // next one that goes, or when the card is next opened.
    std::string lead = "Not kept on the card: ";
    if (card.held() > held)
        lead = card.held_in() ? "Held in " + *card.held_in() + ", not on the card: "
                              : "Held, not yet on the card: ";
    kit::Text text = pc::utf8_to_cp437_or(lead + why, '?');
    if (text.size() > 78) text = text.substr(0, 75) + "...";
    s.bar.alert(kAlert, text);
    s.pc.color(s.scheme.normal_fg, s.scheme.normal_bg);
}

void EntryLoop::show_race(card::CardSession& card) {
    card.read_again();
    if (card.races().empty()) return;
    kit::Screen& s = context_.screen;
    const board::BoardHooks hooks{[this](const auto& values) { return edit_entrant(values); },
                                  [this, &card](const card::Race& race) {
                                      return print_race_card(context_.printing, race, card.rules(),
                                                             card.pricing());
                                  }};
    board::show_race_board(s.pc, s.windows, board::board_look(s.scheme.is_colour()), card, hooks,
                           context_.edition.program_name);
}

std::optional<card::CardRow> EntryLoop::edit_entrant(
    const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<std::string> names, texts;
    for (const auto& [name, text] : values) {
        names.push_back(name);
        texts.push_back(text);
    }
    if (!load_row(card::Row(names, texts))) return std::nullopt;
    // The row as the screen holds it before the user edits it: a value the user leaves as it
    // was keeps the card's bytes (a name in a script the screen shows as its likeness).
    const card::CardRow loaded = card_row();
    std::string variant;
    for (const auto& [name, text] : values)
        if (name == card::kVariantColumn) variant = text;
    kit::Screen& s = context_.screen;
    s.normal_colours();
    s.pc.locate(1, 1);
    s.pc.show_cursor(false);
    s.pc.cls();
    context_.forms.forget_screen();
    const int screen = entry_screen();
    edit(screen, false);
    clear_help_area(s);
    if (!confirmed(screen)) return std::nullopt;
    card::CardRow row = card_row();
    for (card::CardValue& v : row)
        for (const card::CardValue& l : loaded)
            if (l.column == v.column && l.value == v.value)
                for (const auto& [name, text] : values)
                    if (name == v.column) v.value = text;
    if (const card::CardSession* card = context_.card; card && card->rules().variant.taken())
        ask_variant(row, card->rules().variant, variant);
    rate();
    clear_help_area(s);
    return row;
}

void EntryLoop::ask_variant(card::CardRow& row, const card::VariantRule& rule, std::string given) {
    kit::Screen& s = context_.screen;
    pc::Machine& pc = s.pc;
    const kit::Text lines[] = {
        "Track variant of the last race, in " + std::string(rule.unit),
        "+ slow surface, - fast one, " + std::to_string(rule.lowest) + " to " +
            std::to_string(rule.highest) + ":     ",
        "Enter takes it; left blank, the time is rated as it is",
    };
    constexpr size_t kLongest = 3;
    // Centred as the help texts are, but never left of the help area's column 2, whatever the
    // line's length: the frame about it is not written over.
    clear_help_area(s);
    for (const auto& [at, line] : {std::pair{18, &lines[0]}, {19, &lines[1]}, {21, &lines[2]}}) {
        pc.locate(at, std::max(2, (60 - static_cast<int>(line->size())) / 2));
        pc.print(line->substr(0, kHelpWidth));
    }
    // The field takes the last columns of its line, where the blanks were centred.
    const int col = 2 + static_cast<int>(kHelpWidth - lines[1].size()) / 2 +
                    static_cast<int>(lines[1].size() - kLongest - 1);
    std::string typed = given.size() <= kLongest ? given : std::string();
    bool alerted = false;
    // What the card reader says of the value, on the bottom line, capitalised.
    auto refuse = [&](const std::string& why) {
        kit::Text text = pc::utf8_to_cp437_or(why, '?');
        if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
            text[0] = static_cast<char>(text[0] - 'a' + 'A');
        s.bar.alert(kAlert, text);
        alerted = true;
    };
    pc.show_cursor(true);
    for (;;) {
        s.reversed_colours();
        pc.locate(19, col);
        pc.print(typed + std::string(kLongest - typed.size(), ' '));
        pc.locate(19, col + static_cast<int>(typed.size()));
        const pc::Key key = pc.wait_key();
        if (key.ch == pc::ascii::Enter) {
            auto read = card::read_variant_text(typed, rule);
            if (auto* why = std::get_if<std::string>(&read)) {
                refuse(*why);
                continue;
            }
            break;
        }
        if (key.ch == pc::ascii::Backspace) {
            if (!typed.empty()) typed.pop_back();
        } else if (key.ch >= ' ' && key.ch < 127 && typed.size() < kLongest) {
            // A point or a letter is no part of a whole number: it stays in the field, to be
            // seen, and is refused as the card would refuse it.
            typed += static_cast<char>(key.ch);
            const bool sign = (key.ch == '+' || key.ch == '-') && typed.size() == 1;
            if (!(key.ch >= '0' && key.ch <= '9') && !sign) {
                const auto read = card::read_variant_text(typed, rule);
                if (auto* why = std::get_if<std::string>(&read)) refuse(*why);
            }
        }
    }
    pc.show_cursor(false);
    if (alerted) s.bar.show("  ");
    s.normal_colours();
    clear_help_area(s);
    row.push_back({card::kVariantColumn, kit::trimmed(typed)});
}

int EntryLoop::entry_screen() const {
    const kit::Screen& s = context_.screen;
    return s.scheme.is_colour() ? style_.colour_screen : style_.mono_screen;
}

bool EntryLoop::confirmed(int screen) {
    kit::Screen& s = context_.screen;
    pc::Machine& pc = s.pc;
    for (;;) {
        confirm_chime();
        kit::CENTERHELP(pc, 19, kit::Text(style_.confirm_question));
        if (wait_yes_no(pc) != 'Y') {
            edit(screen, false);
            continue;
        }
        auto fault = record_fault();
        if (!fault) return true;
        s.bar.alert(kAlert, kit::Text(*fault));
        if (wait_yes_no(pc) != 'Y') return false;
        edit(screen, false);
    }
}

void EntryLoop::race_board() {
    if (!context_.card) return;
    kit::Screen& s = context_.screen;
    s.normal_colours();
    s.pc.cls();
    show_race(*context_.card);
}

void EntryLoop::edit(int screen, bool fresh) {
    context_.forms.run_form(screen, fresh);
}

void EntryLoop::confirm_chime() {
    kit::Screen& s = context_.screen;
    if (style_.confirm_blanks_first) {
        clear_help_area(s);
        s.bar.show("  ");
    }
    for (const Chime& c : style_.confirm_chime)
        if (c.hz > 0) s.pc.tone(c.hz, c.ticks);
    if (!style_.confirm_blanks_first) clear_help_area(s);
}

void EntryLoop::handicap_loop() {
    kit::Screen& s = context_.screen;
    pc::Machine& pc = s.pc;
    card::CardSession* card = context_.card;
    const int screen = entry_screen();
    for (;;) {  // a new animal
        s.normal_colours();
        pc.locate(1, 1);
        pc.show_cursor(false);
        pc.cls();
        context_.forms.forget_screen();
        edit(screen, true);
        clear_help_area(s);
        if (!confirmed(screen)) return;  // the animal is dropped
        card::CardRow row = card ? card_row() : card::CardRow{};
        if (card && card->rules().variant.taken()) ask_variant(row, card->rules().variant);
        const int16_t rating = rate();
        // A variant or the user's weights change the rating from the screen's own: then the
        // card's is shown, which counts them.
        long shown = rating;
        if (card && (card->weights() || (!row.empty() && !row.back().value.empty() &&
                                         row.back().column == card::kVariantColumn)))
            shown = static_cast<long>(card->rating_of(row).value_or(rating));
        clear_help_area(s);
        pc.tone(1200, 4);
        kit::CENTERHELP(pc, 19, kit::Text(style_.rating_text) + kit::number_text(shown));
        if (card) keep_on_card(*card, row);
        kit::CENTERHELP(pc, 21, kit::Text(style_.another_question));
        if (wait_yes_no(pc) != 'Y') {
            if (card) show_race(*card);
            return;
        }
    }
}

}  // namespace shell
