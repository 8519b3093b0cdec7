#pragma once
// What the command line settles about the start of a run. The defaults are a run without
// options: the colour question is asked and the title sequence plays.
#include <optional>

#include "card/card_session.h"

namespace shell {

struct StartChoice {
    bool title = true;                  // --no-title: straight to the menu
    std::optional<bool> colour;         // --colour (true) or --mono (false) answers the question
    card::CardSession* card = nullptr;  // --card: where the animals rated go; owned outside
};

}  // namespace shell
