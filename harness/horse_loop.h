#pragma once
// Menu action 1 of harncap: describe a horse, check it, rate it, and perhaps another.
#include <optional>
#include <string_view>

#include "harness/horse_entry.h"
#include "harness/horse_screen.h"
#include "shell/program.h"

namespace harness {

constexpr std::string_view kThroughQuestion = "Are you through with this horse? (Y/N)";
constexpr std::string_view kRatingText = "The rating of this horse is";
constexpr std::string_view kAnotherQuestion = "Handicap another Horse? (Y/N)";
constexpr std::string_view kBadTimes = "No times or invalid times. Continue Handicapping? (Y/N)";
constexpr std::string_view kNoClass =
    "You didn't fill in the CLASS field. Continue Handicapping? (Y/N)";

// The question for the first record-level fault of a horse, if it has one.
std::optional<std::string_view> record_fault(const HorseEntry& horse_entry);

class HorseHandicapper : public shell::Handicapper {
  public:
    void attach_screens(forms::ScreenTable& screens) override;
    void handicap_loop(shell::Program& program) override { horse_loop(program); }

    void horse_loop(shell::Program& program);

    // The horse last described; it stays between visits of the menu.
    HorseEntry horse_entry;

  private:
    HorseScreen screen_{horse_entry};
};

}  // namespace harness
