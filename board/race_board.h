#pragma once
// The race board, the home of a race night: a window over the screen showing one race of the
// card kept by --card at a time, its starters ranked with their post (or box), rating, points
// behind, chance of winning, fair odds, morning line, the tote's odds, finish and the overlay
// mark, then its scratched; one entrant marked, and keys that go from race to race, list the
// races, and scratch, edit, withdraw, price and settle, each change on disk before the board
// shows it. The board reads the card again by itself when another program changes it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "card/card_session.h"
#include "card/race_card.h"
#include "kit/text.h"
#include "kit/window_stack.h"
#include "pc/machine.h"

namespace board {

// The window in a program's colours: its text, the line of the race's leaders, the row the
// keys act on, its frame.
struct BoardLook {
    int16_t attr, leader_attr, chosen_attr, frame, shadow;
};
BoardLook board_look(bool colour);

// Entrants shown at once; more scroll.
inline constexpr int kBoardRows = 15;
// How often the board looks whether the card has changed while it waits for a key, in seconds.
inline constexpr double kLookEvery = 1.0;

// What the board asks of the program. `edit`: the entry screen filled with a row's values,
// the animal as the user leaves it there (its row's new values), or nothing when the user
// drops the change; the board's window is off the screen meanwhile. `print`: the race on
// paper, and where it went, for the status line.
struct BoardHooks {
    std::function<std::optional<card::CardRow>(
        const std::vector<std::pair<std::string, std::string>>&)>
        edit;
    std::function<kit::Text(const card::Race&)> print;
};

// Shows the card's races, starting at the race the session keeps, until the user leaves with
// Esc or Q; the window is gone again when this returns. A card without an entrant shows
// nothing.
void show_race_board(pc::Machine& pc, kit::WindowStack& windows, const BoardLook& look,
                     card::CardSession& session, const BoardHooks& hooks, std::string_view program);

}  // namespace board
