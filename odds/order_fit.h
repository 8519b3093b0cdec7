#pragma once
// The discounts of the lower places fitted to the finishing orders a history records: in
// Harville's formula each place after the first goes to one of the starters left with chances
// proportional to p^lambda, p the starters' win chances; lambda below 1 says that the
// favourites finish second and third less often than their win chances would have them. The
// maximum likelihood of lambda, place by place, on the races whose finisher there is known.
#include <optional>
#include <vector>

#include "odds/probability.h"
#include "odds/races.h"
#include "odds/scale_fit.h"

namespace odds {

struct DiscountFit {
    double discount = 1;
    double standard_error = 0;
};

// Why a place's discount has no finite best: the chances of those left never differ, or its
// finisher was always the likeliest of them (ties included), or always the least likely.
enum class PlaceSeparation { none, no_spread, always_likeliest, always_least };

// The races that tell of one place (2 or 3): its finisher known (and those ahead of it), and
// at least two starters left to choose from. The chances of those left are read from the
// races' ratings at each pass (a race's own constant cancels in them), so that nothing is held
// a starter; the races must outlive this.
class PlaceHistory {
  public:
    PlaceHistory(const Races& races, double scale, int place);
    int place() const { return place_; }
    // The races that tell.
    int races() const { return static_cast<int>(races_.size()); }
    // Of those, the ones in the part.
    int races(Part part) const;
    PlaceSeparation separation(Part part = Part::all()) const;
    // By maximum likelihood, Newton's steps from `start`; none without a race that tells, or
    // where the races are separable.
    std::optional<DiscountFit> fit(Part part = Part::all(), double start = 1) const;
    // -ln P(the place's finisher | those ahead) at a discount, by race of the history (its
    // size given): NaN where a race does not tell.
    std::vector<double> losses(double discount, size_t history_races) const;
    // The same out of sample: each fold at the discount fitted on the other nine (from
    // `start`); a fold without a fit NaN and named.
    CrossValidation cross_validate(size_t history_races, double start = 1) const;

  private:
    struct Told {
        uint32_t race;      // in the history
        uint32_t finisher;  // which of its starters took the place
        uint32_t second;    // the second, ahead of a third; kNoPlace for the second's place
        uint32_t winner;
        uint32_t highest, lowest;  // of those left, by rating
    };
    // log sum exp(lambda s r) over those left, and the mean and variance of s r under their
    // chances.
    RaceMoments moments(const Told& t, double discount) const;
    // ln L, d ln L / d lambda, and minus the second derivative, over the part.
    struct Sums {
        double log_likelihood = 0, first = 0, second = 0;
    };
    Sums sums(double discount, Part part) const;
    double loss(const Told& t, double discount) const;

    const Races& history_;
    double scale_;
    int place_;
    std::vector<Told> races_;
};

// -ln p of the winner at the scale, race by race: the first place's share of an exacta's or a
// trifecta's loss.
std::vector<double> winner_losses(const Races& races, double scale);

}  // namespace odds
