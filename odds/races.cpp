#include "odds/races.h"

#include <algorithm>
#include <cmath>

namespace odds {

Races::Races(const std::vector<Counted>& counted) {
    for (const Counted& c : counted)
        for (const Starter& s : c.race->starters) factors_ = std::max(factors_, s.points.size());
    std::vector<int16_t> points;
    std::vector<double> lines, tote, bets;
    std::vector<uint16_t> posts;
    for (const Counted& c : counted) {
        points.assign(c.ratings.size() * factors_, 0);
        lines.clear();
        tote.clear();
        bets.clear();
        posts.clear();
        const auto& starters = c.race->starters;
        RaceExtras extras;
        uint16_t seconds = 0, thirds = 0;
        for (size_t i = 0; i < starters.size(); ++i) {
            const Starter& s = starters[i];
            for (size_t k = 0; k < s.points.size(); ++k)
                points[i * factors_ + k] = static_cast<int16_t>(std::lround(s.points[k]));
            lines.push_back(s.morning_line.value_or(kUnknown));
            tote.push_back(s.odds.value_or(kUnknown));
            bets.push_back(s.bet.value_or(kUnknown));
            posts.push_back(static_cast<uint16_t>(std::clamp(s.post, 0, 65535)));
            if (s.finish == 2 && ++seconds == 1) extras.second = static_cast<uint32_t>(i);
            if (s.finish == 3 && ++thirds == 1) extras.third = static_cast<uint32_t>(i);
        }
        if (seconds != 1) extras.second = kNoPlace;
        if (thirds != 1) extras.third = kNoPlace;
        extras.odds = tote;
        extras.bets = bets;
        extras.posts = posts;
        extras.date = c.race->date;
        extras.track = c.race->track;
        add(c.ratings, points, lines, c.winner, starters[c.winner].win_odds.value_or(kUnknown),
            extras);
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
    if (c.odds) race.tote = {c.odds.get() + e.first, e.starters};
    if (c.bets) race.bets = {c.bets.get() + e.first, e.starters};
    race.posts = {c.posts.get() + e.first, e.starters};
    race.second = e.second;
    race.third = e.third;
    race.date = labels_[e.date];
    race.track = labels_[e.track];
    return race;
}

double* Races::made(std::unique_ptr<double[]>& column, size_t capacity) {
    if (!column) {
        column.reset(new double[capacity]);
        std::fill_n(column.get(), capacity, kUnknown);
    }
    return column.get();
}

uint32_t Races::label(std::string_view text) {
    if (text.empty()) return 0;
    // A history has a date a night and a track or two: the last few are the ones asked for.
    for (size_t i = labels_.size(); i-- > 1 && labels_.size() - i <= 64;)
        if (labels_[i] == text) return static_cast<uint32_t>(i);
    for (size_t i = 1; i < labels_.size(); ++i)
        if (labels_[i] == text) return static_cast<uint32_t>(i);
    labels_.emplace_back(text);
    return static_cast<uint32_t>(labels_.size() - 1);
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
        c.posts.reset(new uint16_t[c.capacity]);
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
    std::copy_n(b.posts.get() + from, n, a.posts.get() + to);
    if (b.odds) std::copy_n(b.odds.get() + from, n, made(a.odds, a.capacity) + to);
    if (b.bets) std::copy_n(b.bets.get() + from, n, made(a.bets, a.capacity) + to);
    // A chunk's arrays made for other starters hold nothing for these.
    if (!b.odds && a.odds) std::fill_n(a.odds.get() + to, n, kUnknown);
    if (!b.bets && a.bets) std::fill_n(a.bets.get() + to, n, kUnknown);
}

void Races::add(std::span<const double> ratings, std::span<const int16_t> points,
                std::span<const double> morning_lines, size_t winner, double paid,
                const RaceExtras& extras) {
    const size_t n = ratings.size();
    // Named apart: a lambda below takes them, which structured bindings cannot be.
    const auto [chunk_at, first_at] = room(n);
    const uint32_t chunk = chunk_at, first = first_at;
    Chunk& c = chunks_[chunk];
    std::copy(ratings.begin(), ratings.end(), c.ratings.get() + first);
    std::copy(morning_lines.begin(), morning_lines.end(), c.morning_lines.get() + first);
    std::copy(points.begin(), points.end(), c.points.get() + first * factors_);
    std::fill_n(c.posts.get() + first, n, uint16_t{0});
    std::copy_n(extras.posts.begin(), std::min(n, extras.posts.size()), c.posts.get() + first);
    auto column = [&](std::span<const double> given, std::unique_ptr<double[]>& into, bool& any) {
        const bool has = std::any_of(given.begin(), given.end(), [](double x) { return known(x); });
        if (!has && !into) return;
        double* to = made(into, c.capacity) + first;
        std::fill_n(to, n, kUnknown);
        std::copy_n(given.begin(), std::min(n, given.size()), to);
        any = any || has;
    };
    column(extras.odds, c.odds, any_odds_);
    column(extras.bets, c.bets, any_bets_);
    Entry e{chunk, first, static_cast<uint32_t>(n), static_cast<uint32_t>(winner), paid};
    e.second = extras.second;
    e.third = extras.third;
    e.date = label(extras.date);
    e.track = label(extras.track);
    races_.push_back(e);
    starters_ += n;
}

RaceCollector::RaceCollector(size_t factors) : store_(factors) {}

void RaceCollector::add(uint32_t race, double rating, std::span<const int16_t> points,
                        double morning_line, int finish, double paid) {
    add(race, rating, points, morning_line, finish, paid, More{});
}

void RaceCollector::label(uint32_t race, std::string_view date, std::string_view track) {
    if (race >= races_.size()) races_.resize(race + 1);
    RaceTally& tally = races_[race];
    if (tally.labelled) return;
    tally.labelled = true;
    tally.date = store_.label(date);
    tally.track = store_.label(track);
}

void RaceCollector::add(uint32_t race, double rating, std::span<const int16_t> points,
                        double morning_line, int finish, double paid, const More& more) {
    if (race >= races_.size()) races_.resize(race + 1);
    RaceTally& tally = races_[race];
    if (finish == 1 && ++tally.firsts == 1) {
        tally.winner = tally.starters;
        tally.paid = paid;
    }
    if (known(more.bet) && more.bet > 0) ++tally.bets;
    if (finish == 2 && tally.seconds < 2 && ++tally.seconds == 1) tally.second = tally.starters;
    if (finish == 3 && tally.thirds < 2 && ++tally.thirds == 1) tally.third = tally.starters;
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
    c.posts[at] = static_cast<uint16_t>(std::clamp(more.post, 0, 65535));
    if (known(more.odds) || c.odds) {
        Races::made(c.odds, c.capacity)[at] = more.odds;
        store_.any_odds_ = store_.any_odds_ || known(more.odds);
    }
    if (known(more.bet) || c.bets) {
        Races::made(c.bets, c.capacity)[at] = more.bet;
        store_.any_bets_ = store_.any_bets_ || known(more.bet);
    }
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
        if (!counts[r]) left_out.bets += static_cast<int>(t.bets);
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
            Races::Entry e{chunk, first, t.starters, t.winner, t.paid};
            e.second = t.seconds == 1 ? t.second : kNoPlace;
            e.third = t.thirds == 1 ? t.third : kNoPlace;
            e.date = t.date;
            e.track = t.track;
            out.races_.push_back(e);
            out.starters_ += t.starters;
        }
        i = j;
    }
    const size_t factors = out.factors_;
    *this = RaceCollector(factors);
    return out;
}

}  // namespace odds
