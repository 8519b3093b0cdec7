#pragma once
// houndcap's race card: a column for every field of the dog-entry screen.
#include <string_view>
#include <variant>
#include <vector>

#include "card/card_session.h"
#include "card/race_card.h"
#include "forms/form_engine.h"
#include "hound/dog_entry.h"

namespace hound {

// Fields 1-13 of the dog-entry screen, in field order.
inline constexpr std::string_view kDogColumns[] = {
    "dog_name",       "last_speed",       "last_class",   "tonight_class", "box",
    "inside_remarks", "outside_remarks",  "first_turn_1", "first_turn_2",  "first_turn_3",
    "first_turn_4",   "beaten_favourite", "top_kennel",
};

// A row as the dog-entry screen would take it, the remark total included; or every value
// refused.
std::variant<DogEntry, std::vector<card::Refusal>> dog_from_row(const card::Row& row);

const card::CardRules& dog_card_rules();

// The dog on the dog-entry screen as a card row: the fields as typed.
card::CardRow dog_card_row(const forms::FieldTexts& text);

}  // namespace hound
