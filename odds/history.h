#pragma once
// Races run and their results, as the report reads them: each race's starters (the scratched
// are simply not there) with their ratings, factor points and results.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace odds {

struct Starter {
    double rating = 0;
    std::vector<double> points;          // by factor, in the history's order
    std::optional<int> finish;           // 1 for the winner
    std::optional<double> morning_line;  // decimal odds
    std::optional<double> win_odds;      // decimal odds paid, stake included; the winner's counts
    std::optional<double> odds = {};     // the tote's final odds, decimal
    std::optional<double> bet = {};      // the amount the user staked on it to win
    int post = 0;                        // its post or box; 0 where none is known
};

struct HistoryRace {
    std::string name;
    std::vector<Starter> starters;
    std::string date = {}, track = {};  // where the card gives them; empty where not
};

struct History {
    std::vector<std::string> factors;  // the names of the points, as in JSON
    std::vector<HistoryRace> races;
};

// The one starter that finished first; none where no starter or several did.
std::optional<size_t> winner_of(const HistoryRace& race);

// A race that counts: two starters or more, exactly one of them the winner.
struct Counted {
    const HistoryRace* race;
    size_t winner;
    std::vector<double> ratings;  // the starters', in the race's order
};
std::vector<Counted> counted_races(const History& history);
// The races point into the history, which must outlive them.
std::vector<Counted> counted_races(const History&& history) = delete;

// The fold of the k-th counted race (from 0, in the history's order) in cross-validation:
// k mod 10, so that the same history always splits the same way.
inline constexpr int kFolds = 10;
inline int fold_of(size_t k) {
    return static_cast<int>(k % kFolds);
}

}  // namespace odds
