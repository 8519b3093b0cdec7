#pragma once
// Every program of the tree, in the order of programs.txt; the build makes its definition
// from that list (cmake/all_programs.cpp.in). For the code that runs each program in turn:
// the tests, the fuzz targets, the benchmarks.
#include <vector>

#include "shell/deliverable.h"

namespace shell {

const std::vector<const Deliverable*>& all_programs();

// Every program's race-card rules alone, in the same order (cmake/all_card_rules.cpp.in): what
// a program needs of the others to name a card of theirs, without the rest of them.
const std::vector<const card::CardRules*>& all_card_rules();

}  // namespace shell
