#pragma once
// Win bets on one race by Kelly's criterion, all at once: the stakes, as shares of the bankroll,
// that make the expected logarithm of the bankroll after the race the largest, given each
// starter's chance and the decimal odds it would be paid at. One starter wins, so the bets
// hedge one another: the best set can hold a starter whose own bet would lose on average.
#include <span>
#include <vector>

namespace odds {

// `chances` sum to 1 over the race's starters; `prices` are decimal odds, stake included, not
// above 1 (or NaN) for a starter that cannot be bet. By starter, the share of the bankroll to
// stake: 0 off the set. No starter with chance times price above 1: no bet at all.
//
// The set is found as Kelly's own construction finds it: the starters in order of expected
// return (chance times price), each taken in while its return beats what the bankroll kept
// back earns, R = (1 - its set's chances) / (1 - its set's 1 / price); each then stakes its
// chance less R over its price.
std::vector<double> kelly_shares(std::span<const double> chances, std::span<const double> prices);

// The expected logarithm of the bankroll after the race, one unit before it, with these shares
// staked; minus infinity where a winner would leave nothing.
double expected_log_growth(std::span<const double> chances, std::span<const double> prices,
                           std::span<const double> shares);

// Whether a stake of the set is a hedge: a bet on a starter without value of its own.
inline bool is_hedge(double chance, double price, double share) {
    return share > 0 && !(chance * price > 1);
}

}  // namespace odds
