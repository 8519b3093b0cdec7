#pragma once
// Any bytes as a card file through `--rate` of harncap or houndcap, in every format, and what
// must hold of the run whatever the file held. The card fuzz targets and the corpus replay
// test share it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "card/race_card.h"

namespace fuzz {

// The card rules of every program that has them, and one by its program's name (nullptr for
// another).
const std::vector<const card::CardRules*>& card_rules();
const card::CardRules* card_rules_named(std::string_view program);

struct CardRun {
    std::string fault;  // empty when every check held
    int status = -1;    // of the run with text output
    int races = 0, entrants = 0;
};

// `data` rated as standard input in text, CSV and JSON. A run must either rate the card in
// each format, the outputs well-formed and telling the same ranking, or refuse it in each
// with the same messages, every one naming a line of the file, and write nothing.
CardRun run_card(const card::CardRules& rules, std::span<const uint8_t> data);

// The checks of a rated card's JSON and CSV on their own, for the tests of the checks: the
// first fault found, or "".
std::string json_fault(const card::CardRules& rules, std::string_view json);
std::string refusal_fault(std::string_view err, std::span<const uint8_t> data);

}  // namespace fuzz
