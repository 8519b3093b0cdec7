#include "card/card_screen.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>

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

// Text from a card file (UTF-8) for the code page 437 screen and printer: what the code page
// lacks shows as "?".
kit::Text cp437(std::string_view utf8) {
    return pc::utf8_to_cp437_or(utf8, '?');
}

// Pieces joined by append: GCC 12 warns falsely (-Wrestrict) on chains of operator+.
kit::Text join(std::initializer_list<std::string_view> pieces) {
    kit::Text out;
    for (std::string_view p : pieces) out.append(p);
    return out;
}

kit::Text right(const kit::Text& text, int width) {
    const int pad = width - static_cast<int>(text.size());
    kit::Text out(pad > 0 ? pad : 0, ' ');
    return out.append(text);
}

kit::Text fitted(kit::Text text, int width) {
    if (static_cast<int>(text.size()) > width) text = join({text.substr(0, width - 3), "..."});
    text.append(width - text.size(), ' ');
    return text;
}

kit::Text heading_line() {
    return join({right("Rank", 4), "  ", fitted("Name", kNameWidth), right("Rating", 7),
                 right("Behind", 7)});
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
        const kit::Text bottom = join({" ", std::to_string(first + 1), "-",
                                       std::to_string(std::min(first + kCardRows, shown)), " of ",
                                       std::to_string(shown), " "});
        kit::QFILL(pc, static_cast<int16_t>(w.top + w.height - 1), w.left + 1, 1, w.width - 2,
                   look.frame == 2 || look.frame == 4 ? 205 : 196, look.attr);
        windows.WINTITLE(6, bottom);
    }
}

// The keys that scroll the list, and by how many lines; Home and End go all the way.
struct ScrollKey {
    uint8_t scan;
    int lines;
};
constexpr int kAllTheWay = 1 << 20;
constexpr ScrollKey kScrollKeys[] = {
    {pc::scan::Up, -1},          {pc::scan::Down, 1},           {pc::scan::PgUp, -kCardRows},
    {pc::scan::PgDn, kCardRows}, {pc::scan::Home, -kAllTheWay}, {pc::scan::End, kAllTheWay},
};

}  // namespace

// The title windows' frame and shadow; the leaders in red as the colour title's name, or
// reversed on a monochrome screen.
CardLook card_look(bool colour) {
    if (colour) return {kit::MAKEATTR(0, 7), kit::MAKEATTR(4, 7), 2, 1};
    return {kit::MAKEATTR(0, 7), kit::MAKEATTR(7, 0), 2, 1};
}

kit::Text placing_line(const Placing& p) {
    return join({right(std::to_string(p.rank), 4), "  ", fitted(cp437(p.entrant.name), kNameWidth),
                 right(std::to_string(p.entrant.breakdown.rating()), 7),
                 right(std::to_string(p.behind), 7)});
}

CardAnswer show_card_screen(pc::Machine& pc, kit::WindowStack& windows, const CardLook& look,
                            const Race& race, std::string_view program) {
    const int16_t below = windows.window_count();
    windows.OPENWIN(kTop, kLeft, kHeight, kWidth, look.attr, look.frame, look.shadow, 0);
    if (windows.window_count() == below) return CardAnswer::leave;  // no room left for it
    const kit::Text title = join({" ", program, " -- Race ", cp437(race.name), " "});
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
        const auto scroll =
            std::find_if(std::begin(kScrollKeys), std::end(kScrollKeys),
                         [&](const ScrollKey& k) { return key.extended() && key.scan == k.scan; });
        if (scroll == std::end(kScrollKeys)) {
            windows.REMOVEWIN();
            return key.ch == 'P' || key.ch == 'p' ? CardAnswer::print : CardAnswer::leave;
        }
        first = std::clamp(first + scroll->lines, 0, last_first);
    }
}

std::vector<kit::Text> card_printout(const Race& race, const CardRules& rules) {
    std::vector<kit::Text> lines = {"", join({rules.program, " -- race card"}), ""};
    const Race one[] = {race};
    const std::string text = card_text(one, rules.factors);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(pc::utf8_to_printable_cp437(text.substr(at, end - at), '?'));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}  // namespace card
