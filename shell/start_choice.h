#pragma once
// What the command line and the launcher settle about the start of a run. The defaults are a
// run without options: the colour question is asked and the title sequence plays.
#include <optional>
#include <string>

#include "card/card_session.h"

namespace shell {

struct StartChoice {
    bool title = true;                  // --no-title: straight to the menu
    std::optional<bool> colour;         // --colour (true) or --mono (false) answers the question
    card::CardSession* card = nullptr;  // --card: where the animals rated go; owned outside
    bool board = false;                 // --board: the race board first, then the menu
    std::string home;                   // the user's home, shown as "~/" in file names
};

}  // namespace shell
