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

struct Pricing;

enum class Format { text, csv, json };

// With the user's weights (the races ranked by them already), the text says so and gives
// them, and the JSON names them; the CSV's rating is the weighted one.
std::string card_text(std::span<const Race> races, const CardRules& rules, double scale,
                      const odds::Weights* weights = nullptr);
// The same priced for the night: the blend, the stakes and the exotics where asked.
std::string card_text(std::span<const Race> races, const CardRules& rules, const Pricing& pricing);
std::string card_csv(std::span<const Race> races, const CardRules& rules, double scale);
std::string card_json(std::span<const Race> races, const CardRules& rules, double scale,
                      const odds::Weights* weights = nullptr);

std::string format_card(Format format, std::span<const Race> races, const CardRules& rules,
                        double scale, const odds::Weights* weights = nullptr);

// A weight as the text writes it: 1.5, 1, -0.25.
std::string weight_text(int32_t thousandths);

// A number as CSV writes it, and JSON: the shortest text that reads back as the same double.
std::string exact_number(double value);

}  // namespace card
