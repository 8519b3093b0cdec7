#pragma once
// A race's card on screen: a window listing its entrants ranked, with rank, name, rating and
// points behind the top, scrolled with PgUp, PgDn and the arrows; and the same card on paper.
#include <cstdint>
#include <string_view>
#include <vector>

#include "card/race_card.h"
#include "kit/text.h"
#include "kit/window_stack.h"
#include "pc/machine.h"

namespace card {

// The window in a program's colours: its text, the line of the race's leaders, its frame.
struct CardLook {
    int16_t attr, leader_attr, frame, shadow;
};
CardLook card_look(bool colour);

// Entrants shown at once; more scroll.
inline constexpr int kCardRows = 15;

// One entrant's line on the screen (code page 437): rank, name, rating, points behind.
kit::Text placing_line(const Placing& placing);

enum class CardAnswer { print, leave };

// Shows the race until a key that does not scroll: P (either case) asks for the printout,
// any other key leaves. The window is gone again when this returns.
CardAnswer show_card_screen(pc::Machine& pc, kit::WindowStack& windows, const CardLook& look,
                            const Race& race, std::string_view program);

// The printed card, line by line (code page 437): a heading, then the race as --rate writes
// it as text, with the points of every factor.
std::vector<kit::Text> card_printout(const Race& race, const CardRules& rules);

}  // namespace card
