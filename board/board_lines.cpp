/*
 * Turns a race into fixed-width text rows for the board. layout_of scans the entrants once to
 * decide which optional columns exist, and the same Layout must then go to the heading, starter
 * and scratched lines, or their columns will not meet. Each line joins cells padded to set widths,
 * the optional ones coming from name_part and tail_part. Names pass through shown before they are
 * measured, since in code page 437 one byte is one column.
 */
#include "board/board_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "card/money.h"
#include "odds/odds_text.h"
#include "pc/unicode_text.h"

namespace board {
namespace {

// The optional columns' widths count both in what the lines append and in the sums of name_width
// and width, so both must use these constants.
constexpr int kNameWidth = 24, kVariantWidth = 5, kToteWidth = 7, kFinishWidth = 4;
constexpr int kBetWidth = 7;
// The window's inside has room beyond the plain line's 68 columns, a blank kept at each side.
constexpr int kPlainWidth = 1 + 4 + 2 + kNameWidth + 7 * 5 + 2, kRoomBeside = 72 - kPlainWidth;

// Pieces joined by append: GCC 12 warns falsely (-Wrestrict) on chains of operator+.
kit::Text join(std::initializer_list<std::string_view> pieces) {
    kit::Text out;
    for (std::string_view p : pieces) out.append(p);
    return out;
}

// Pads on the left only. Text longer than the width is kept whole and pushes the rest of the line
// to the right.
kit::Text right(const kit::Text& text, int width) {
    const int pad = width - static_cast<int>(text.size());
    kit::Text out(pad > 0 ? pad : 0, ' ');
    return out.append(text);
}

kit::Text percent(double chance) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", 100 * chance);
    return buffer;
}

kit::Text post_text(int post) {
    return post > 0 ? std::to_string(post) : std::string("-");
}

// A negative number brings its own minus sign, so only a positive one gets a sign added; zero
// shows as "0" and no variant as a blank cell.
kit::Text variant_text(const card::Entrant& e) {
    if (!e.variant) return {};
    return (*e.variant > 0 ? "+" : "") + std::to_string(*e.variant);
}

kit::Text odds_text(const std::optional<double>& odds) {
    return odds ? odds::tote_odds(*odds) : kit::Text();
}

// The name's column, and the variant's after it.
kit::Text name_part(const kit::Text& name, const card::Entrant* e, const Layout& layout) {
    kit::Text out = fitted(name, layout.name_width());
    if (layout.variants)
        out += right(e ? variant_text(*e) : kit::Text("Var"), kVariantWidth - 1) + " ";
    return out;
}

// The columns after the morning line's.
kit::Text tail_part(const card::Entrant* e, const Layout& layout) {
    // A null entrant asks for the column headings, so heading and rows share one order and one set
    // of widths.
    kit::Text out;
    if (layout.tote) out += right(e ? odds_text(e->odds) : kit::Text("Odds"), kToteWidth);
    if (layout.bets)
        out += right(e ? (e->bet ? card::amount_text(*e->bet) : kit::Text()) : kit::Text("Bet"),
                     kBetWidth);
    if (layout.finish)
        out += right(e ? (e->finish ? std::to_string(*e->finish) : kit::Text()) : kit::Text("Fin"),
                     kFinishWidth);
    return out;
}

}  // namespace

kit::Text shown(std::string_view utf8) {
    return pc::utf8_to_nearest_cp437(utf8, '?');
}

kit::Text fitted(kit::Text text, int width) {
    if (width <= 0) return {};
    // At width 24 a 30-character name keeps 21 characters and the dots; at 3 or less there is no
    // room for dots and it is just cut.
    if (static_cast<int>(text.size()) > width)
        text = width > 3 ? join({text.substr(0, width - 3), "..."}) : text.substr(0, width);
    text.append(width - text.size(), ' ');
    return text;
}

// Runs of blanks between words become one, and blanks at the ends are dropped. The width must be
// at least 1, as the cutting loop takes that many characters off a word each time.
std::vector<kit::Text> wrapped(const kit::Text& text, int width) {
    std::vector<kit::Text> lines;
    kit::Text line;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        if (at >= text.size()) break;
        size_t end = text.find(' ', at);
        if (end == kit::Text::npos) end = text.size();
        kit::Text word = text.substr(at, end - at);
        at = end;
        // At width 10, "ab cdefghijklmn" gives "ab", "cdefghijkl" and then "mn", which stays open
        // for the next word to join.
        while (static_cast<int>(word.size()) > width) {  // no room to break it: cut
            if (!line.empty()) lines.push_back(std::exchange(line, {}));
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width)
            lines.push_back(std::exchange(line, {}));
        if (!line.empty()) line += ' ';
        line += word;
    }
    // Empty or all-blank text still gives one empty line.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

int Layout::name_width() const {
    // The first 4 columns of these come from the spare room, the rest from the name. Tote alone
    // takes 7, so the name drops from 24 to 21 and the line is 72 wide; with every column on, the
    // name has 5 and the line is still 72.
    const int beside =
        (tote ? kToteWidth : 0) + (finish ? kFinishWidth : 0) + (bets ? kBetWidth : 0);
    return kNameWidth - (variants ? kVariantWidth : 0) - std::max(0, beside - kRoomBeside);
}

int Layout::width() const {
    return kPlainWidth - kNameWidth + name_width() + (variants ? kVariantWidth : 0) +
           (tote ? kToteWidth : 0) + (finish ? kFinishWidth : 0) + (bets ? kBetWidth : 0);
}

Layout layout_of(const card::Race& race, bool stakes) {
    Layout l;
    l.stakes = stakes;
    auto look = [&](const card::Entrant& e) {
        l.variants = l.variants || e.variant.has_value();
        l.tote = l.tote || e.odds.has_value();
        l.finish = l.finish || e.finish.has_value();
        l.bets = l.bets || e.bet.has_value();
    };
    // Scratched entrants count too, as their lines show the same optional columns.
    for (const card::Placing& p : race.placings) look(p.entrant);
    for (const card::Entrant& e : race.scratched) look(e);
    return l;
}

kit::Text heading_line(std::string_view post, const Layout& layout) {
    return join({" ", right(kit::Text(post), 4), "  ", name_part("Name", nullptr, layout),
                 right("Rating", 7), right(layout.stakes ? "Stake " : "Behind", 7),
                 right("Win %", 7), right("Fair", 7), right("ML", 7), tail_part(nullptr, layout),
                 "  "});
}

kit::Text starter_line(const card::Placing& p, double chance, const Layout& layout,
                       StakeShown stake) {
    const card::Entrant& e = p.entrant;
    // Odds here are the whole return per unit staked: a chance of 0.25 is fair at 4, and a price
    // of 5 is an overlay because 5 * 0.25 = 1.25 is over 1.
    const double fair = chance > 0 ? 1 / chance : INFINITY;
    const card::Price price = card::price_of(e);
    const bool overlay = price.source != card::PriceSource::none && price.odds * chance > 1;
    // The blank after an unhedged amount keeps its digits in line with those marked "h"; the
    // heading "Stake " ends in a blank for the same reason. A stake of zero leaves the cell empty.
    const kit::Text second = !layout.stakes ? kit::Text(std::to_string(p.behind))
                             : stake.amount > 0
                                 ? card::amount_text(stake.amount) + (stake.hedge ? "h" : " ")
                                 : kit::Text();
    return join({" ", right(post_text(e.post), 4), "  ", name_part(shown(e.name), &e, layout),
                 right(std::to_string(e.rating()), 7), right(second, 7), right(percent(chance), 7),
                 right(odds::tote_odds(fair), 7), right(odds_text(e.morning_line), 7),
                 tail_part(&e, layout), overlay ? " +" : "  "});
}

kit::Text scratched_line(const card::Entrant& e, const Layout& layout) {
    // "scratched" spans the win and fair columns, 14 being twice 7, so the morning line stays
    // under its heading.
    return join({" ", right(post_text(e.post), 4), "  ", name_part(shown(e.name), &e, layout),
                 right(std::to_string(e.rating()), 7), right("", 7), right("scratched", 14),
                 right(odds_text(e.morning_line), 7), tail_part(&e, layout), "  "});
}

}  // namespace board
