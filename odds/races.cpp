#include "odds/races.h"

#include <algorithm>

namespace odds {

Races::Races(const std::vector<Counted>& counted) {
    for (const Counted& c : counted)
        for (const Starter& s : c.race->starters) factors_ = std::max(factors_, s.points.size());
    std::vector<int16_t> points;
    std::vector<double> lines;
    for (const Counted& c : counted) {
        points.assign(c.ratings.size() * factors_, 0);
        lines.clear();
        const auto& starters = c.race->starters;
        for (size_t i = 0; i < starters.size(); ++i) {
            for (size_t k = 0; k < starters[i].points.size(); ++k)
                points[i * factors_ + k] = static_cast<int16_t>(std::lround(starters[i].points[k]));
            lines.push_back(starters[i].morning_line.value_or(kUnknown));
        }
        add(c.ratings, points, lines, c.winner, starters[c.winner].win_odds.value_or(kUnknown));
    }
}

Races::Race Races::operator[](size_t r) const {
    const Entry& e = races_[r];
    Race race;
    race.ratings = {ratings_.data() + e.first, e.starters};
    race.points = {points_.data() + e.first * factors_, e.starters * factors_};
    race.morning_lines = {morning_lines_.data() + e.first, e.starters};
    race.factors = factors_;
    race.winner = e.winner;
    race.paid = e.paid;
    return race;
}

void Races::add(std::span<const double> ratings, std::span<const int16_t> points,
                std::span<const double> morning_lines, size_t winner, double paid) {
    races_.push_back({static_cast<uint32_t>(ratings_.size()), static_cast<uint32_t>(ratings.size()),
                      static_cast<uint32_t>(winner), paid});
    ratings_.insert(ratings_.end(), ratings.begin(), ratings.end());
    points_.insert(points_.end(), points.begin(), points.end());
    morning_lines_.insert(morning_lines_.end(), morning_lines.begin(), morning_lines.end());
}

RaceCollector::RaceCollector(size_t factors) : factors_(factors) {}

void RaceCollector::add(uint32_t race, double rating, std::span<const int16_t> points,
                        double morning_line, int finish, double paid) {
    if (race >= races_.size()) races_.resize(race + 1);
    RaceTally& tally = races_[race];
    if (finish == 1) {
        if (++tally.firsts == 1) {
            tally.winner = tally.starters;
            tally.paid = paid;
        }
    }
    ++tally.starters;
    const uint32_t at = static_cast<uint32_t>(ratings_.size());
    if (!runs_.empty() && runs_.back().race == race &&
        runs_.back().first + runs_.back().starters == at)
        ++runs_.back().starters;
    else
        runs_.push_back({race, at, 1});
    ratings_.push_back(rating);
    for (size_t k = 0; k < factors_; ++k) points_.push_back(k < points.size() ? points[k] : 0);
    morning_lines_.push_back(morning_line);
}

Races RaceCollector::races(LeftOut& left_out) {
    Races out(factors_);
    size_t starters = 0;
    std::vector<bool> counts(races_.size());
    for (size_t r = 0; r < races_.size(); ++r) {
        const RaceTally& t = races_[r];
        if (t.starters < 2)
            ++left_out.one_starter;
        else if (t.firsts > 1)
            ++left_out.several_winners;
        else if (t.firsts == 0)
            ++left_out.no_winner;
        else {
            counts[r] = true;
            starters += t.starters;
        }
    }
    out.ratings_.reserve(starters);
    out.points_.reserve(starters * factors_);
    out.morning_lines_.reserve(starters);
    // A race's runs in the order they came, races in the order they first appeared; where the
    // file kept each race's rows together, that is the order of the runs already.
    std::stable_sort(runs_.begin(), runs_.end(),
                     [](const Run& a, const Run& b) { return a.race < b.race; });
    for (size_t i = 0; i < runs_.size();) {
        const uint32_t race = runs_[i].race;
        const RaceTally& t = races_[race];
        if (counts[race])
            out.races_.push_back(
                {static_cast<uint32_t>(out.ratings_.size()), t.starters, t.winner, t.paid});
        for (; i < runs_.size() && runs_[i].race == race; ++i) {
            if (!counts[race]) continue;
            const Run& run = runs_[i];
            const auto from = static_cast<std::ptrdiff_t>(run.first);
            const auto n = static_cast<std::ptrdiff_t>(run.starters);
            out.ratings_.insert(out.ratings_.end(), ratings_.begin() + from,
                                ratings_.begin() + from + n);
            out.morning_lines_.insert(out.morning_lines_.end(), morning_lines_.begin() + from,
                                      morning_lines_.begin() + from + n);
            const auto f = static_cast<std::ptrdiff_t>(factors_);
            out.points_.insert(out.points_.end(), points_.begin() + from * f,
                               points_.begin() + (from + n) * f);
        }
    }
    *this = RaceCollector(factors_);
    return out;
}

}  // namespace odds
