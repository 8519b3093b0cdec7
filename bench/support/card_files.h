#pragma once
// Card files of any size for the benchmarks, the same for every run: races of eight valid
// entrants each, their posts (or boxes) one to eight, in the program's columns after the race.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "card/race_card.h"

namespace bench {

inline int pick(std::mt19937& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// A time of the form 8:88:8, in fifths of a second from `low` to `high`.
inline std::string fifths(std::mt19937& random, int low, int high) {
    const int t = pick(random, low, high), seconds = t / 5;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d:%d", seconds / 60, seconds % 60, t % 5);
    return text;
}

inline const char* yes_no(std::mt19937& random) {
    return pick(random, 0, 1) ? "Y" : "N";
}

// Entrant n of a race, at post `post`.
inline std::string horse_row(std::mt19937& random, int n, int post) {
    const int post_last = pick(random, 1, 12);
    auto tier = [&](int p) { return p >= 9 ? std::to_string(pick(random, 1, 2)) : ""; };
    return "HORSE " + std::to_string(n) + ',' + std::to_string(post_last) + ',' + tier(post_last) +
           ',' + std::to_string(post) + ",," + fifths(random, 50 * 5, 80 * 5) + ',' +
           fifths(random, 102 * 5, 144 * 5) + ',' + std::to_string(pick(random, 0, 20)) + ',' +
           std::to_string(pick(random, 0, 4)) + ',' + yes_no(random) + ',' + yes_no(random) + ',' +
           "UDS"[pick(random, 0, 2)];
}

inline std::string dog_row(std::mt19937& random, int n, int box) {
    const int speed = pick(random, 2600, 5999), inside = pick(random, 0, 6);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", speed / 100, speed % 100);
    std::string row = std::to_string(box) + " DOG " + std::to_string(n) + ',' + text;
    for (int value :
         {pick(random, 1, 7), pick(random, 1, 7), box, inside, pick(random, 0, 6 - inside),
          pick(random, 1, 8), pick(random, 1, 8), pick(random, 1, 8), pick(random, 1, 8)})
        row += ',' + std::to_string(value);
    return row + ',' + yes_no(random) + ',' + yes_no(random);
}

// The card of `entrants` entrants of harncap or houndcap.
inline std::string generate_card(const card::CardRules& rules, int entrants, unsigned seed = 1987) {
    constexpr int kField = 8;
    const bool horses = rules.program == "harncap";
    std::string text = "race";
    for (std::string_view column : rules.columns) {
        text.append(1, ',').append(column);
        if (column == "post_last" || column == "post_this")
            text.append(",tier_").append(column.substr(5));
    }
    text += '\n';
    std::mt19937 random(seed);
    int posts[kField] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int n = 0; n < entrants; ++n) {
        if (n % kField == 0) std::shuffle(std::begin(posts), std::end(posts), random);
        const int post = posts[n % kField];
        // Appended piece by piece: GCC 12 warns falsely of "R" + std::to_string(...).
        text.append(1, 'R')
            .append(std::to_string(n / kField + 1))
            .append(1, ',')
            .append(horses ? horse_row(random, n, post) : dog_row(random, n, post))
            .append(1, '\n');
    }
    return text;
}

}  // namespace bench
