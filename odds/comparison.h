#pragma once
// Two ways of giving a race's winner its chance held against each other on the races both
// can score: the mean log-loss of each, their difference and its standard error over the races
// (paired: each race's difference, so that what makes a race hard for both cancels).
#include <optional>
#include <string>
#include <vector>

namespace odds {

// A scorer's log-loss race by race, -ln p of the winner, and its name as the JSON writes it;
// a race it cannot score (no morning line for every starter, a fold without a fit) is NaN.
struct Scorer {
    std::string name;
    std::vector<double> losses;
};

// The races a scorer scores and its mean log-loss over them; none where it scores none.
struct MeanLoss {
    double log_loss = 0;
    int races = 0;
};
std::optional<MeanLoss> mean_loss(const Scorer& scorer);

struct Comparison {
    std::string a, b;
    int races = 0;  // both score them
    double a_log_loss = 0, b_log_loss = 0;
    double difference = 0;                 // a - b: below 0, a gave the winners more
    std::optional<double> standard_error;  // of the difference; none for fewer than two races
    // Where the difference is more than two standard errors from 0: one of them did better,
    // beyond what luck would give.
    bool a_better() const { return standard_error && difference < -2 * *standard_error; }
    bool b_better() const { return standard_error && difference > 2 * *standard_error; }
    bool told() const { return a_better() || b_better(); }
};

// None where no race is scored by both.
std::optional<Comparison> compare(const Scorer& a, const Scorer& b);

}  // namespace odds
