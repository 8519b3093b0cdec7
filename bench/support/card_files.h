#pragma once
// Card files of any size for the benchmarks, the same for every run: races of eight valid
// entrants each, their posts (or boxes) one to eight, in the program's columns after the race.
#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "card/race_card.h"
#include "support/program_kit.h"

namespace bench {

// The card of `entrants` entrants of the program whose cards the rules read, in the columns
// and rows its kit makes them.
inline std::string generate_card(const card::CardRules& rules, int entrants, unsigned seed = 1987) {
    constexpr int kField = 8;
    const testing_support::ProgramKit& kit = testing_support::kit_of(rules.program);
    std::string text = "race,";
    text.append(kit.bench_columns).append(1, '\n');
    std::mt19937 random(seed);
    int posts[kField] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int n = 0; n < entrants; ++n) {
        if (n % kField == 0) std::shuffle(std::begin(posts), std::end(posts), random);
        const int post = posts[n % kField];
        // Appended piece by piece: GCC 12 warns falsely of "R" + std::to_string(...).
        text.append(1, 'R')
            .append(std::to_string(n / kField + 1))
            .append(1, ',')
            .append(kit.bench_row(random, n, post))
            .append(1, '\n');
    }
    return text;
}

}  // namespace bench
