#pragma once
// Out of sample by folds for the fits of a told history (races held as a list of what each
// told, every entry naming its race): each fold scored by what was fitted on the other nine,
// the folds fitted side by side; a fold with no fit is named separable.
#include <cstddef>
#include <vector>

#include "odds/history.h"
#include "odds/races.h"
#include "odds/scale_fit.h"
#include "odds/side_by_side.h"

namespace odds {

// `fit(Part)` gives an optional fit; `loss(told, fit)` the race's loss under it.
template <class Told, class FitOn, class LossOf>
CrossValidation cross_validate_folds(const std::vector<Told>& told, size_t history_races,
                                     const FitOn& fit, const LossOf& loss) {
    CrossValidation cv;
    cv.losses.assign(history_races, kUnknown);
    if (told.size() < 2) return cv;
    std::vector<char> failed(kFolds, 0), used(kFolds, 0);
    for (const Told& t : told) used[static_cast<size_t>(fold_of(t.race))] = 1;
    side_by_side(kFolds, [&](size_t f) {
        if (!used[f]) return;
        const auto fitted = fit(Part::training(static_cast<int>(f)));
        if (!fitted) {
            failed[f] = 1;
            return;
        }
        for (const Told& t : told)
            if (fold_of(t.race) == static_cast<int>(f) && t.race < history_races)
                cv.losses[t.race] = loss(t, *fitted);
    });
    for (size_t f = 0; f < kFolds; ++f)
        if (failed[f]) cv.separable.push_back(static_cast<int>(f));
    return cv;
}

}  // namespace odds
