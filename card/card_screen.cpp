#include "card/card_screen.h"

#include <algorithm>
#include <span>

#include "card/card_output.h"
#include "kit/video.h"
#include "pc/cp437.h"
#include "pc/keys.h"

namespace card {
namespace {

constexpr int16_t kTop = 3, kLeft = 13, kHeight = 20, kWidth = 56;
constexpr int16_t kHeadRow = 1, kFirstRow = 3, kHelpRow = 18;
constexpr int kNameWidth = 29;  // the name fields' length
constexpr int kLineWidth = 4 + 2 + kNameWidth + 7 + 7;
constexpr int16_t kLineCol = (kWidth - 2 - kLineWidth) / 2 + 1;

// Text from a card file (UTF-8) for the code page 437 screen and printer.
kit::Text cp437(std::string_view utf8) {
    if (auto cp = pc::utf8_to_cp437(utf8)) return *cp;
    kit::Text out;
    for (unsigned char c : utf8)
        if (c < 0x80)
            out += static_cast<char>(c);
        else if ((c & 0xC0) != 0x80)
            out += '?';
    return out;
}

kit::Text right(const kit::Text& text, int width) {
    const int pad = width - static_cast<int>(text.size());
    return kit::Text(pad > 0 ? pad : 0, ' ') + text;
}

kit::Text fitted(kit::Text text, int width) {
    if (static_cast<int>(text.size()) > width) text = text.substr(0, width - 3) + "...";
    return text + kit::Text(width - text.size(), ' ');
}

kit::Text heading_line() {
    return right("Rank", 4) + "  " + fitted("Name", kNameWidth) + right("Rating", 7) +
           right("Behind", 7);
}

void draw(kit::WindowStack& windows, const CardLook& look, pc::Machine& pc, const Race& race,
          int first) {
    const auto& w = windows.record(windows.window_count());
    const int shown = static_cast<int>(race.placings.size());
    for (int row = 0; row < kCardRows; ++row) {
        const int n = first + row;
        const int16_t at = static_cast<int16_t>(w.top + kFirstRow + row);
        kit::QFILL(pc, at, w.left + 1, 1, w.width - 2, ' ', look.attr);
        if (n >= shown) continue;
        const Placing& p = race.placings[n];
        kit::QPRINT(pc, at, static_cast<int16_t>(w.left + kLineCol), placing_line(p),
                    p.rank == 1 ? look.leader_attr : look.attr);
    }
    // Where the list stands, on the bottom of the frame, once it does not fit.
    if (shown > kCardRows) {
        const kit::Text bottom = " " + std::to_string(first + 1) + "-" +
                                 std::to_string(std::min(first + kCardRows, shown)) + " of " +
                                 std::to_string(shown) + " ";
        kit::QFILL(pc, static_cast<int16_t>(w.top + w.height - 1), w.left + 1, 1, w.width - 2,
                   look.frame == 2 || look.frame == 4 ? 205 : 196, look.attr);
        windows.WINTITLE(6, bottom);
    }
}

}  // namespace

CardLook card_look(bool colour) {
    if (colour) return {kit::MAKEATTR(15, 1), kit::MAKEATTR(14, 1), 2, 2};
    return {kit::MAKEATTR(7, 0), kit::MAKEATTR(15, 0), 2, 0};
}

kit::Text placing_line(const Placing& p) {
    return right(std::to_string(p.rank), 4) + "  " + fitted(cp437(p.entrant.name), kNameWidth) +
           right(std::to_string(p.entrant.breakdown.rating()), 7) +
           right(std::to_string(p.behind), 7);
}

CardAnswer show_card_screen(pc::Machine& pc, kit::WindowStack& windows, const CardLook& look,
                            const Race& race, std::string_view program) {
    windows.OPENWIN(kTop, kLeft, kHeight, kWidth, look.attr, look.frame, look.shadow, 0);
    const kit::Text title = " " + kit::Text(program) + " -- Race " + cp437(race.name) + " ";
    windows.WINTITLE(2, fitted(title, std::min<int>(title.size(), kWidth - 4)));
    windows.WINPRINT(kHeadRow, kLineCol, heading_line());
    kit::QFILL(pc, kTop + kHeadRow + 1, kLeft + kLineCol, 1, kLineWidth, 196, look.attr);
    const int entrants = static_cast<int>(race.placings.size());
    const int last_first = std::max(0, entrants - kCardRows);
    windows.WINCENTER(kHelpRow, entrants > kCardRows
                                    ? "PgUp PgDn \x18\x19 scroll   P prints   other keys: menu"
                                    : "P prints the card   any other key: menu");
    int first = 0;
    for (;;) {
        draw(windows, look, pc, race, first);
        const pc::Key key = pc.wait_key();
        int next = first;
        if (key.extended()) {
            namespace s = pc::scan;
            if (key.scan == s::Up) next = first - 1;
            else if (key.scan == s::Down) next = first + 1;
            else if (key.scan == s::PgUp) next = first - kCardRows;
            else if (key.scan == s::PgDn) next = first + kCardRows;
            else if (key.scan == s::Home) next = 0;
            else if (key.scan == s::End) next = last_first;
            else break;
            first = std::clamp(next, 0, last_first);
            continue;
        }
        windows.REMOVEWIN();
        return key.ch == 'P' || key.ch == 'p' ? CardAnswer::print : CardAnswer::leave;
    }
    windows.REMOVEWIN();
    return CardAnswer::leave;
}

std::vector<kit::Text> card_printout(const Race& race, const CardRules& rules) {
    std::vector<kit::Text> lines = {"", kit::Text(rules.program) + " -- race card", ""};
    const Race one[] = {race};
    const std::string text = card_text(one, rules.factors);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(cp437(text.substr(at, end - at)));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}  // namespace card
