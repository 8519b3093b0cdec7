#pragma once
// A ranked card as text for a person in an 80-column terminal, as CSV, or as JSON: each
// starter's rating and points, its chance of winning and fair odds, its morning line and the
// value it offers, and the race's scratched after its starters.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "card/race_card.h"

namespace card {

enum class Format { text, csv, json };

std::string card_text(std::span<const Race> races, std::span<const Factor> factors, double scale);
std::string card_csv(std::span<const Race> races, std::span<const Factor> factors, double scale);
std::string card_json(std::span<const Race> races, std::span<const Factor> factors,
                      std::string_view program, double scale);

std::string format_card(Format format, std::span<const Race> races, const CardRules& rules,
                        double scale);

// A number as CSV writes it, and JSON: the shortest text that reads back as the same double.
std::string exact_number(double value);

}  // namespace card
