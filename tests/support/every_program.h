#pragma once
// Every program of the tree, in the order of programs.txt, for the tests of what holds of each
// alike: their editions, and the rules of their race cards.
#include <vector>

#include "card/race_card.h"
#include "shell/all_programs.h"
#include "shell/edition.h"

namespace testing_support {

inline std::vector<const shell::Edition*> every_edition() {
    std::vector<const shell::Edition*> editions;
    for (const shell::Deliverable* program : shell::all_programs())
        editions.push_back(&program->edition);
    return editions;
}

// Of those that rate cards.
inline std::vector<const card::CardRules*> every_card_rules() {
    std::vector<const card::CardRules*> rules;
    for (const shell::Deliverable* program : shell::all_programs())
        if (program->card_rules) rules.push_back(program->card_rules);
    return rules;
}

}  // namespace testing_support
