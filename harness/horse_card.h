#pragma once
// harncap's race card: a column for every field of the entry screen, and the tiers the
// screen asks about as columns of their own.
#include <string_view>
#include <variant>
#include <vector>

#include "card/card_session.h"
#include "card/race_card.h"
#include "forms/form_engine.h"
#include "harness/horse_entry.h"

namespace harness {

// Fields 1-10 of the entry screen, in field order.
inline constexpr std::string_view kHorseColumns[] = {
    "horse_name",     "post_last",  "post_this",   "half_time",   "final_time",
    "lengths_gained", "parked_out", "driver_last", "driver_this", "class_move",
};
// 1 or 2: needed where the screen asks for the tier, for a post of 9 and above.
inline constexpr std::string_view kTierColumns[] = {"tier_last", "tier_this"};
// A new card file's columns: each tier beside its post.
inline constexpr std::string_view kHorseHeader[] = {
    "horse_name", "post_last",      "tier_last",  "post_this",   "tier_this",   "half_time",
    "final_time", "lengths_gained", "parked_out", "driver_last", "driver_this", "class_move",
};

// A row as the entry screen would take it, every check of the screen and of the record made;
// or every value refused.
std::variant<HorseEntry, std::vector<card::Refusal>> horse_from_row(const card::Row& row);

const card::CardRules& horse_card_rules();

// The horse on the entry screen as a card row: the fields as typed, and the tiers where the
// screen asked for them.
card::CardRow horse_card_row(const forms::FieldTexts& text, const HorseEntry& horse);

}  // namespace harness
