/*
 * Picks out the races fit to count, those with two starters or more and one sure winner, and pairs
 * each with the winner's index and its ratings.
 */
#include "odds/history.h"

namespace odds {

std::optional<size_t> winner_of(const HistoryRace& race) {
    std::optional<size_t> winner;
    for (size_t i = 0; i < race.starters.size(); ++i)
        if (race.starters[i].finish == 1) {
            // A second starter with finish 1 leaves no single winner.
            if (winner) return std::nullopt;
            winner = i;
        }
    return winner;
}

std::vector<Counted> counted_races(const History& history) {
    std::vector<Counted> counted;
    for (const HistoryRace& race : history.races)
        if (auto w = winner_of(race); w && race.starters.size() >= 2) {
            Counted c{&race, *w, {}};
            for (const Starter& s : race.starters) c.ratings.push_back(s.rating);
            counted.push_back(std::move(c));
        }
    return counted;
}

}  // namespace odds
