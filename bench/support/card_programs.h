#pragma once
// The programs whose cards the card benchmarks rate: the binary, and the rules its cards are
// made by.
#include "harness/horse_card.h"
#include "hound/dog_card.h"

namespace bench {

struct Program {
    const char* name;
    const char* binary;
    const card::CardRules& (*rules)();
};

inline const Program kPrograms[] = {
    {"harncap", HARNCAP_BIN, harness::horse_card_rules},
    {"houndcap", HOUNDCAP_BIN, hound::dog_card_rules},
};

}  // namespace bench
