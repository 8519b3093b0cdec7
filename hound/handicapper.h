#pragma once
// Menu action 1 of houndcap: the dog-entry screen, the confirmation and the rating.
#include <cstdint>

#include "hound/dog_entry.h"
#include "hound/dog_screen.h"
#include "shell/program.h"

namespace hound {

class DogHandicapper : public shell::Handicapper {
  public:
    void handicap_loop(shell::Program& program) override;
    void attach_screens(forms::ScreenTable& screens) override;

    const DogEntry& dog_entry() const { return dog_entry_; }
    int16_t rating() const { return rating_; }

  private:
    void enter_dog(shell::Program& program, int screen, bool fresh);

    DogEntry dog_entry_;
    int16_t rating_ = 0;
    DogScreen screen_{dog_entry_};
};

}  // namespace hound
