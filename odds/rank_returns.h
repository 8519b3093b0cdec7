#pragma once
// How each rank of the rating did: its starters, its winners, and what a flat one-unit win
// bet on every starter of that rank returned.
#include <optional>
#include <span>
#include <vector>

#include "odds/races.h"

namespace odds {

// Each starter's rank in its race by rating, best 1; equal ratings share a rank (1, 2, 2, 4),
// as the card ranks them.
std::vector<int> ranks_of(std::span<const double> ratings);

// A return told from luck needs a standard error of at most 0.10 (a 95 % interval of about
// +-20 points) and at least 30 winners, without which the error itself means little.
inline constexpr double kLargestTellingError = 0.10;
inline constexpr int kFewestTellingWins = 30;

struct RankReturn {
    int rank = 0;
    int starters = 0, wins = 0;
    // The bets: this rank's starters in races whose winner's odds are known. roi is
    // (returns - stakes) / stakes, its standard error that of the mean return of one bet
    // (none for fewer than two bets).
    int bets = 0, bet_wins = 0;
    std::optional<double> roi, roi_standard_error;
    bool small_sample = true;  // too few to tell from luck, by the rule above
    // Cannot be told from luck: a small sample, or a return within two standard errors of
    // breaking even.
    bool luck = true;
    // Where bets were made and none won, the return's error says nothing (every bet lost the
    // same): the one-sided 95 % bound of the rank's win rate instead.
    std::optional<double> win_rate_bound;
};

// One row per rank that some race has, in order.
std::vector<RankReturn> returns_by_rank(const Races& races);

}  // namespace odds
