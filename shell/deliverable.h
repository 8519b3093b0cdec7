#pragma once
// What a deliverable hands the shell to become a whole program: its edition and menu action 1.
#include <functional>
#include <memory>

#include "card/race_card.h"
#include "shell/edition.h"

namespace shell {

struct Context;

// Menu action 1. Made by the program it belongs to, once its other parts exist, so that
// everything it needs is at hand from construction on: the run's Context.
class Handicapper {
  public:
    virtual ~Handicapper() = default;
    virtual void handicap_loop() = 0;
    // The race board of the card kept, before anything is typed; nothing without a card.
    virtual void race_board() {}
};

struct Deliverable {
    const Edition& edition;
    std::function<std::unique_ptr<Handicapper>(Context&)> make_handicapper;
    const card::CardRules* card_rules = nullptr;  // its race cards; none: no --rate
};

// The screen files the shell shows for every program (shell/screens/: the about screen),
// compiled in (cmake/screens.cmake).
driver::ScreenTable screen_files();

// What a program's screen driver draws: its own screen files, then the shell's.
inline driver::ScreenShelf screens_of(const Edition& edition) {
    return {edition.screens(), screen_files()};
}

}  // namespace shell
