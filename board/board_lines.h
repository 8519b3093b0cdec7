#pragma once
// The race board's lines in code page 437: the heading, a starter's line and a scratched
// entrant's, in columns that make room for what the race has (a track variant, the tote's
// odds, a result); and the texts from a card (UTF-8) as the screen shows them.
#include <string_view>
#include <vector>

#include "card/race_card.h"
#include "kit/text.h"

namespace board {

// Text from a card (UTF-8) as the screen and the printer show it: each character as itself
// where code page 437 has it, else its nearest likeness, else "?".
kit::Text shown(std::string_view utf8);
// At most `width` characters: longer text ends in "...".
kit::Text fitted(kit::Text text, int width);
// Text in lines of at most `width`, broken between words (a word longer than a line is cut).
std::vector<kit::Text> wrapped(const kit::Text& text, int width);

// Which columns a race's lines have: a variant's where any entrant has one, the tote's odds
// where any has them, the finish where a result is in, the user's bets where any starter has
// one. The name gives up room for them. With a bankroll, the stakes take the place of the
// points behind.
struct Layout {
    bool variants = false, tote = false, finish = false;
    bool stakes = false, bets = false;
    int name_width() const;
    int width() const;  // of a whole line
    bool operator==(const Layout&) const = default;
};
Layout layout_of(const card::Race& race, bool stakes = false);

// A starter's stake on the board: the amount, and whether it is a hedge.
struct StakeShown {
    double amount = 0;
    bool hedge = false;
};

kit::Text heading_line(std::string_view post_heading, const Layout& layout);
// A starter's line: post, name, (variant,) rating, points behind, win %, fair odds, morning
// line, (the tote's odds,) (its finish,) and "+" for an overlay against the price in use: the
// tote's odds where it has them, else its morning line.
kit::Text starter_line(const card::Placing& placing, double chance, const Layout& layout,
                       StakeShown stake = {});
kit::Text scratched_line(const card::Entrant& e, const Layout& layout);

}  // namespace board
