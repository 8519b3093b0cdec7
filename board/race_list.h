#pragma once
// The card's races in a list over the board, each with its entrants and whether its result is
// in, to go to one of them.
#include <optional>
#include <vector>

#include "board/race_board.h"
#include "card/card_session.h"
#include "kit/window_stack.h"
#include "pc/machine.h"

namespace board {

// The race chosen (Enter), or none (Esc); the list opens on `current`.
std::optional<int> choose_race(pc::Machine& pc, kit::WindowStack& windows, const BoardLook& look,
                               const std::vector<card::RaceSummary>& races, int current);

}  // namespace board
