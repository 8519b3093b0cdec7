#pragma once
// The second stage fitted to a history: the weights of the model's log-chances and the
// public's in the blend p ~ exp(a ln m + b ln q), by maximum likelihood of the winners over
// the races where every starter has the tote's final odds, and the losses the report compares
// it by: the public alone, the model alone, the blend.
#include <optional>
#include <vector>

#include "odds/blend.h"
#include "odds/races.h"
#include "odds/scale_fit.h"

namespace odds {

struct BlendFit {
    Blend blend;
    double model_error = 0, public_error = 0;  // standard errors
};

class BlendHistory {
  public:
    // The model's chances at `scale`, of the plain ratings, read from the races at each pass;
    // the public's held, a number a starter. The races must outlive this.
    BlendHistory(const Races& races, double scale);
    int races() const { return static_cast<int>(races_.size()); }
    int races(Part part) const;
    // Newton's steps from `start` (the model and the public alike, 1 each, where none);
    // none without races, or where the winners split them exactly.
    std::optional<BlendFit> fit(Part part = Part::all(), const Blend* start = nullptr) const;
    // -ln p of each winner by race of the history (its size given); NaN where a race has no
    // odds for every starter.
    std::vector<double> losses(const Blend& blend, size_t history_races) const;
    std::vector<double> public_losses(size_t history_races) const;
    std::vector<double> model_losses(size_t history_races) const;
    // Each fold at the blend fitted on the other nine.
    CrossValidation cross_validate(size_t history_races, const Blend* start = nullptr) const;

  private:
    struct Told {
        uint32_t race, first, size, winner;
    };
    struct Sums {
        double log_likelihood = 0;
        double g[2] = {0, 0};
        double h[3] = {0, 0, 0};  // the information: model-model, model-public, public-public
    };
    Sums sums(const Blend& b, Part part, bool derivatives) const;
    double loss(const Told& t, const Blend& b) const;

    void model_of(const Told& t, std::vector<double>& x) const;

    const Races& history_;
    double scale_;
    std::vector<double> public_;  // log-chances, the races' starters one after another
    std::vector<Told> races_;
};

}  // namespace odds
