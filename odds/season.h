#pragma once
// A season's results held against the money: the user's own bets and what they made, in all
// and by date and by track; what a flat bet on every starter made in each band of value (did
// the overlays pay?); and how often each post or box won at each track beside what the model
// expected of it.
#include <optional>
#include <string>
#include <vector>

#include "odds/races.h"

namespace odds {

// Money staked and returned on bets over some races, and the return on it with its standard
// error over the races (each race's bets together: at most one of them wins).
struct Returns {
    int bets = 0, races = 0, wins = 0;
    double staked = 0, returned = 0;
    double profit() const { return returned - staked; }
    std::optional<double> roi, roi_standard_error;  // (returned - staked) / staked
    // Cannot be told from luck: an error above 0.10 or under 30 winners, or a return within two
    // errors of breaking even.
    bool luck = true;
};

// The user's bets (the `bet` column), on the races that count whose winner's payout is known:
// a bet on the winner returns its stake times the payout, any other nothing.
struct BetsReport {
    Returns all;
    struct Group {
        std::string key;  // the date or the track; empty where the card gives none
        Returns returns;
    };
    std::vector<Group> by_date, by_track;  // in the order each first appears
    int unpaid = 0;                        // bets in races whose winner's payout is not known
    int unsettled = 0;  // bets in races the report leaves out (no result, a dead heat)
};
BetsReport bets_report(const Races& races);

// Flat one-unit win bets on every starter with a price (the tote's odds where it has them,
// else its morning line), by the value of that price at the model's chances, in bands.
struct ValueBand {
    double low = 0;
    std::optional<double> high;  // none: no end
    int starters = 0;            // with a price in the band
    Returns returns;             // the bets: those of races whose winner's payout is known
};
std::vector<ValueBand> returns_by_value(const Races& races, double scale);
// The bands' lower ends; the last has no upper end.
inline constexpr double kValueBands[] = {0, 0.5, 0.8, 1.0, 1.25, 1.6, 2.5};

// By track and post (or box): the starters, their wins, and the wins the model's chances at the
// scale expected, with that count's standard error.
struct PostRow {
    std::string track;
    int number = 0;
    int starters = 0, wins = 0;
    double expected = 0, standard_error = 0;
    // The wins within two standard errors of those expected: nothing to tell from luck.
    bool luck = true;
};
std::vector<PostRow> wins_by_post(const Races& races, double scale);

}  // namespace odds
