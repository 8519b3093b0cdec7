#pragma once
// The race board: a window over the entry screen listing the race kept by --card, its
// starters ranked with their post (or box), rating, points behind, chance of winning, fair
// odds, morning line and the overlay mark, then its scratched; one row highlighted, and keys
// that scratch, edit, withdraw, price and settle the race, each change on disk before the
// board shows it. And the same race on paper.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "card/card_session.h"
#include "card/race_card.h"
#include "kit/text.h"
#include "kit/window_stack.h"
#include "pc/machine.h"

namespace card {

// The window in a program's colours: its text, the line of the race's leaders, the row the
// keys act on, its frame.
struct CardLook {
    int16_t attr, leader_attr, chosen_attr, frame, shadow;
};
CardLook card_look(bool colour);

// Entrants shown at once; more scroll.
inline constexpr int kCardRows = 15;

// What the board asks of the program: the entry screen filled with a row's values, the
// animal as the user leaves it there (its row's new values), or nothing when the user drops
// the change. The board's window is off the screen meanwhile.
struct BoardHooks {
    std::function<std::optional<CardRow>(const std::vector<std::pair<std::string, std::string>>&)>
        edit;
};

enum class CardAnswer { print, leave };

// Shows the race until a key the board does not take: P (either case) asks for the printout,
// any other key leaves. The window is gone again when this returns.
CardAnswer show_race_board(pc::Machine& pc, kit::WindowStack& windows, const CardLook& look,
                           CardSession& session, const BoardHooks& hooks, std::string_view program);

// One starter's line on the board (code page 437): post, name, (its track variant,) rating,
// points behind, win %, fair odds, morning line, and "+" for an overlay.
kit::Text board_line(const Placing& placing, double chance, bool variants = false);

// The printed card, line by line (code page 437): a heading, then the race as --rate writes
// it as text at the scale given, with the points of every factor (and the weights used).
std::vector<kit::Text> card_printout(const Race& race, const CardRules& rules, double scale,
                                     const odds::Weights* weights = nullptr);

}  // namespace card
