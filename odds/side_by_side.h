#pragma once
// Jobs that share nothing but what they read, run on a few threads at once where the system
// has them (the page has none: one after another there). Each job writes only its own
// results, so the figures are the same however many threads ran them.
#include <cstddef>
#include <functional>

namespace odds {

void side_by_side(size_t jobs, const std::function<void(size_t job)>& run);

}  // namespace odds
