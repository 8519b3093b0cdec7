#pragma once
// How far a rate seen in a sample may be from the true one: the Wilson score interval, and
// the one-sided bound where nothing happened at all.
namespace odds {

// The normal quantile of a two-sided 95 % interval.
inline constexpr double kZ95 = 1.959963984540054;

struct Interval {
    double low = 0, high = 1;
};

// Wilson's 95 % interval for the rate of `successes` in `trials` (trials > 0): unlike
// rate +- 2 standard errors it stays within 0 and 1 and is fair to a rate of 0 or 1.
Interval wilson_interval(int successes, int trials, double z = kZ95);

// The one-sided 95 % upper bound of a rate none of `trials` showed: 1 - 0.05^(1 / trials),
// about 3 / trials.
double none_seen_bound(int trials);

}  // namespace odds
