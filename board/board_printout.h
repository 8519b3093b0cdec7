#pragma once
// The race board on paper: the race as --rate writes it as text, with the points of every
// factor (and the weights used), in code page 437 for the printer.
#include <vector>

#include "card/pricing.h"
#include "card/race_card.h"
#include "kit/text.h"
#include "odds/weights.h"

namespace board {

std::vector<kit::Text> card_printout(const card::Race& race, const card::CardRules& rules,
                                     double scale, const odds::Weights* weights = nullptr);
// Priced for the night as the board prices it: the blend, the stakes, the exotics.
std::vector<kit::Text> card_printout(const card::Race& race, const card::CardRules& rules,
                                     const card::Pricing& pricing);

}  // namespace board
