#pragma once
// A ranked card as text for a person in an 80-column terminal, as CSV, or as JSON.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "card/race_card.h"

namespace card {

enum class Format { text, csv, json };

std::string card_text(std::span<const Race> races, std::span<const Factor> factors);
std::string card_csv(std::span<const Race> races, std::span<const Factor> factors);
std::string card_json(std::span<const Race> races, std::span<const Factor> factors,
                      std::string_view program);

std::string format_card(Format format, std::span<const Race> races, const CardRules& rules);

}  // namespace card
