/*
 * Fits greyhounds into the shared entry loop: kDogLoop supplies the screens and wordings, and the
 * overrides supply editing, rating and the exchange with card rows. The dog is held twice, as an
 * entry and as the form's texts, so load_row fills both, while rate reads the entry and card_row
 * the texts.
 */
#pragma once
// Menu action 1 of houndcap: the dog-entry screen, the confirmation and the rating.
#include <cstdint>

#include "hound/dog_entry.h"
#include "hound/dog_screen.h"
#include "shell/context.h"
#include "shell/entry_loop.h"

namespace testing_support {
struct Probe;
}

namespace hound {

inline constexpr shell::EntryLoopStyle kDogLoop = {
    .mono_screen = kDogScreenMono,
    .colour_screen = kDogScreenColour,
    .confirm_question = "Is this information correct? (Y/N)",
    .confirm_blanks_first = true,
    .confirm_chime = {{{1200, 5}, {0, 0}}},
    .rating_text = "The rating of this dog is",
    .another_question = "Handicap another dog? (Y/N)",
};

class DogHandicapper : public shell::EntryLoop {
  public:
    explicit DogHandicapper(shell::Context& context)
        : EntryLoop(context, kDogLoop), screen_(context.forms, dog_entry_) {}

  protected:
    void edit(int screen, bool fresh) override;
    int16_t rate() override;
    card::CardRow card_row() override;
    bool load_row(const card::Row& row) override;

  private:
    friend struct testing_support::Probe;

    // Declared before screen_, whose constructor takes it, because members are built in the order
    // of declaration.
    DogEntry dog_entry_;
    DogScreen screen_;
};

}  // namespace hound
