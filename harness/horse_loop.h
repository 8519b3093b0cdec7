#pragma once
// Menu action 1 of harncap: describe a horse, check it, rate it, and perhaps another.
#include <memory>
#include <optional>
#include <string_view>

#include "harness/horse_entry.h"
#include "harness/horse_screen.h"
#include "shell/context.h"
#include "shell/entry_loop.h"

namespace testing_support {
struct Probe;
}

namespace harness {

constexpr std::string_view kBadTimes = "No times or invalid times. Continue Handicapping? (Y/N)";
constexpr std::string_view kNoClass =
    "You didn't fill in the CLASS field. Continue Handicapping? (Y/N)";

inline constexpr shell::EntryLoopStyle kHorseLoop = {
    .mono_screen = kMonoScreen,
    .colour_screen = kColourScreen,
    .confirm_question = "Are you through with this horse? (Y/N)",
    .confirm_blanks_first = false,
    .confirm_chime = {{{800, 3}, {1200, 3}}},
    .rating_text = "The rating of this horse is",
    .another_question = "Handicap another Horse? (Y/N)",
};

// The class moves a horse's record takes: Up, Down, the Same.
inline constexpr std::string_view kClassMoves[] = {"U", "D", "S"};

// The question for the first record-level fault of a horse, if it has one.
std::optional<std::string_view> record_fault(const HorseEntry& horse_entry);

class HorseHandicapper : public shell::EntryLoop {
  public:
    explicit HorseHandicapper(shell::Context& context)
        : EntryLoop(context, kHorseLoop), screen_(context.forms, horse_entry_) {}

  protected:
    std::optional<std::string_view> record_fault() override {
        return harness::record_fault(horse_entry_);
    }
    int16_t rate() override;
    card::CardRow card_row() override;
    bool load_row(const card::Row& row) override;

  private:
    friend struct testing_support::Probe;

    // The horse last described; it stays between visits of the menu.
    HorseEntry horse_entry_;
    HorseScreen screen_;
};

}  // namespace harness
