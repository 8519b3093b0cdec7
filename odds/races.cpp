#include "odds/races.h"

#include <algorithm>
#include <cmath>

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
    const Chunk& c = chunks_[e.chunk];
    Race race;
    race.ratings = {c.ratings.get() + e.first, e.starters};
    race.points = {c.points.get() + e.first * factors_, e.starters * factors_};
    race.morning_lines = {c.morning_lines.get() + e.first, e.starters};
    race.factors = factors_;
    race.winner = e.winner;
    race.paid = e.paid;
    return race;
}

std::pair<uint32_t, uint32_t> Races::room(size_t n) {
    if (chunks_.empty() || chunks_.back().size + n > chunks_.back().capacity) {
        Chunk c;
        // Small at first, as most histories are; doubling up to the chunk's full size.
        const size_t grown = chunks_.empty() ? 1024 : 2 * chunks_.back().capacity;
        c.capacity = std::max(std::min(kChunk, grown), n);
        // Left uninitialised: every place is written before it is read.
        c.ratings.reset(new double[c.capacity]);
        c.morning_lines.reset(new double[c.capacity]);
        c.points.reset(new int16_t[c.capacity * std::max<size_t>(factors_, 1)]);
        chunks_.push_back(std::move(c));
    }
    Chunk& c = chunks_.back();
    const auto first = static_cast<uint32_t>(c.size);
    c.size += n;
    return {static_cast<uint32_t>(chunks_.size() - 1), first};
}

void Races::copy_starters(uint32_t to_chunk, uint32_t to, uint32_t from_chunk, uint32_t from,
                          size_t n) {
    Chunk& a = chunks_[to_chunk];
    const Chunk& b = chunks_[from_chunk];
    std::copy_n(b.ratings.get() + from, n, a.ratings.get() + to);
    std::copy_n(b.morning_lines.get() + from, n, a.morning_lines.get() + to);
    std::copy_n(b.points.get() + from * factors_, n * factors_, a.points.get() + to * factors_);
}

void Races::add(std::span<const double> ratings, std::span<const int16_t> points,
                std::span<const double> morning_lines, size_t winner, double paid) {
    const size_t n = ratings.size();
    const auto [chunk, first] = room(n);
    Chunk& c = chunks_[chunk];
    std::copy(ratings.begin(), ratings.end(), c.ratings.get() + first);
    std::copy(morning_lines.begin(), morning_lines.end(), c.morning_lines.get() + first);
    std::copy(points.begin(), points.end(), c.points.get() + first * factors_);
    races_.push_back({chunk, first, static_cast<uint32_t>(n), static_cast<uint32_t>(winner), paid});
    starters_ += n;
}

RaceCollector::RaceCollector(size_t factors) : store_(factors) {}

void RaceCollector::add(uint32_t race, double rating, std::span<const int16_t> points,
                        double morning_line, int finish, double paid) {
    if (race >= races_.size()) races_.resize(race + 1);
    RaceTally& tally = races_[race];
    if (finish == 1 && ++tally.firsts == 1) {
        tally.winner = tally.starters;
        tally.paid = paid;
    }
    ++tally.starters;
    Races::Chunk* last = store_.chunks_.empty() ? nullptr : &store_.chunks_.back();
    const bool same_run = !runs_.empty() && runs_.back().race == race && last &&
                          runs_.back().chunk + 1 == store_.chunks_.size() &&
                          runs_.back().first + runs_.back().starters == last->size;
    uint32_t chunk, at;
    if (same_run && last->size < last->capacity) {
        std::tie(chunk, at) = store_.room(1);
    } else if (same_run) {
        // The run moves whole into a new chunk, so that a race's starters stay side by side.
        Run& run = runs_.back();
        const uint32_t from_chunk = run.chunk, from = run.first;
        std::tie(chunk, at) = store_.room(std::max(Races::kChunk, 2 * (run.starters + size_t{1})));
        store_.chunks_[chunk].size = at + run.starters + 1;
        store_.copy_starters(chunk, at, from_chunk, from, run.starters);
        store_.chunks_[from_chunk].size = from;  // its room taken back
        run.chunk = chunk;
        run.first = at;
        at += run.starters;
    } else {
        std::tie(chunk, at) = store_.room(1);
        runs_.push_back({race, chunk, at, 0});
    }
    ++runs_.back().starters;
    Races::Chunk& c = store_.chunks_[chunk];
    c.ratings[at] = rating;
    c.morning_lines[at] = morning_line;
    const size_t f = store_.factors_;
    for (size_t k = 0; k < f; ++k) c.points[at * f + k] = k < points.size() ? points[k] : 0;
}

Races RaceCollector::races(LeftOut& left_out) {
    std::vector<bool> counts(races_.size());
    for (size_t r = 0; r < races_.size(); ++r) {
        const RaceTally& t = races_[r];
        if (t.starters < 2)
            ++left_out.one_starter;
        else if (t.firsts > 1)
            ++left_out.several_winners;
        else if (t.firsts == 0)
            ++left_out.no_winner;
        else
            counts[r] = true;
    }
    Races out = std::move(store_);
    // A race's runs in the order they came, races in the order they first appeared; where the
    // file kept each race's rows together, that is the order of the runs already, and each
    // race stays where it is. A race in several runs is gathered at the end.
    std::stable_sort(runs_.begin(), runs_.end(),
                     [](const Run& a, const Run& b) { return a.race < b.race; });
    for (size_t i = 0; i < runs_.size();) {
        const uint32_t race = runs_[i].race;
        size_t j = i;
        while (j < runs_.size() && runs_[j].race == race) ++j;
        if (counts[race]) {
            const RaceTally& t = races_[race];
            uint32_t chunk = runs_[i].chunk, first = runs_[i].first;
            if (j - i > 1) {
                std::tie(chunk, first) = out.room(t.starters);
                uint32_t at = first;
                for (size_t k = i; k < j; ++k) {
                    out.copy_starters(chunk, at, runs_[k].chunk, runs_[k].first, runs_[k].starters);
                    at += runs_[k].starters;
                }
            }
            out.races_.push_back({chunk, first, t.starters, t.winner, t.paid});
            out.starters_ += t.starters;
        }
        i = j;
    }
    const size_t factors = out.factors_;
    *this = RaceCollector(factors);
    return out;
}

}  // namespace odds
