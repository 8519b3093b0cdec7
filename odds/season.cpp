/*
 * Settles win bets against the results and sets winners beside the model's chances. The two money
 * reports walk the races in order and feed tallies: one takes the user's own stakes, the other
 * lays one unit on each starter with a price and sorts it by chance times price. A tally holds the
 * current race's sums until a bet from another race or the closing call, so a race's bets must
 * reach it in one run. The post report handles no money: it adds up chances and their variances
 * beside the wins.
 */
#include "odds/season.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "odds/probability.h"
#include "odds/rank_returns.h"

namespace odds {
namespace {

// Returns gathered race by race: each race's stakes and what came back, so that the error is
// over races. A race's bets come together, and a new race's first bet closes the one before.
class Tally {
  public:
    void bet(size_t race, double stake, double back) {
        // The index alone tells one race from the next, so a race whose bets came in two runs
        // would count as two and distort the error.
        if (open_ && race != race_) close();
        open_ = true;
        race_ = race;
        staked_ += stake;
        returned_ += back;
        ++bets_;
        wins_ += back > 0;
    }
    Returns done() {
        // The last race has no later bet to close it, so it is closed here; without this its money
        // would be missing from the totals.
        if (open_) close();
        Returns r = out_;
        r.races = static_cast<int>(races_.size());
        if (r.staked > 0) {
            r.roi = (r.returned - r.staked) / r.staked;
            // The ratio's error over races: the spread of each race's profit less the return's
            // share of its stakes.
            if (races_.size() >= 2 && r.wins > 0) {
                // With no winner the return is -1 and each race's d below is exactly 0, which
                // would pass for a perfectly certain loss; hence the need for a win, and for two
                // races because of n - 1. Stakes of 1 and 1 returning 3 and 0 give a return of
                // 0.5, d of 1.5 and -1.5, squares of 4.5, and an error of sqrt(4.5 * 2) / 2 = 1.5.
                double squares = 0;
                for (const auto& [s, b] : races_) {
                    const double d = (b - s) - *r.roi * s;
                    squares += d * d;
                }
                const double n = static_cast<double>(races_.size());
                r.roi_standard_error = std::sqrt(squares * n / (n - 1)) / r.staked;
            }
        }
        // A return without an error counts as luck, and this test must come first, since the later
        // ones read the error and the return.
        r.luck = !r.roi_standard_error || *r.roi_standard_error > kLargestTellingError ||
                 r.wins < kFewestTellingWins || std::fabs(*r.roi) <= 2 * *r.roi_standard_error;
        return r;
    }

  private:
    void close() {
        races_.push_back({staked_, returned_});
        out_.bets += bets_;
        out_.wins += wins_;
        out_.staked += staked_;
        out_.returned += returned_;
        staked_ = returned_ = 0;
        bets_ = wins_ = 0;
        open_ = false;
    }

    bool open_ = false;
    size_t race_ = 0;
    double staked_ = 0, returned_ = 0;
    int bets_ = 0, wins_ = 0;
    std::vector<std::pair<double, double>> races_;
    Returns out_;
};

// Groups by key in the order each first appears; the keys are the races' own texts, which live
// as long as the races.
class Groups {
  public:
    // The reference points into a vector that grows with a new key, so use it at once and do not
    // hold it across another lookup.
    Tally& operator[](std::string_view key) {
        const auto [at, added] = index_.try_emplace(key, groups_.size());
        if (added) groups_.emplace_back(std::string(key), Tally());
        return groups_[at->second].second;
    }
    std::vector<BetsReport::Group> done() {
        std::vector<BetsReport::Group> out;
        for (auto& [k, t] : groups_) out.push_back({k, t.done()});
        return out;
    }
    // True for no groups as well, so a report with no settled bets leaves its breakdowns empty.
    bool only_empty() const {
        return std::all_of(groups_.begin(), groups_.end(),
                           [](const auto& g) { return g.first.empty(); });
    }

  private:
    std::unordered_map<std::string_view, size_t> index_;
    std::vector<std::pair<std::string, Tally>> groups_;
};

double price_of(const Races::Race& race, size_t i) {
    const double tote = race.odds(i);
    return known(tote) ? tote : race.morning_lines[i];
}

}  // namespace

BetsReport bets_report(const Races& races) {
    BetsReport report;
    Tally all;
    Groups dates, tracks;
    for (size_t r = 0; r < races.size(); ++r) {
        const Races::Race race = races[r];
        if (race.bets.empty()) continue;
        for (size_t i = 0; i < race.size(); ++i) {
            const double stake = race.bet(i);
            if (!known(stake) || !(stake > 0)) continue;
            // Such a stake is counted but kept out of the tallies, even on a loser: counting only
            // the losers of these races would drag the return down.
            if (!known(race.paid)) {
                ++report.unpaid;
                continue;
            }
            // The payout is per unit staked with the stake included: 2 on a winner paying 3.5
            // brings back 7, a profit of 5.
            const double back = i == race.winner ? stake * race.paid : 0;
            all.bet(r, stake, back);
            dates[race.date].bet(r, stake, back);
            tracks[race.track].bet(r, stake, back);
        }
    }
    report.all = all.done();
    if (!dates.only_empty()) report.by_date = dates.done();
    if (!tracks.only_empty()) report.by_track = tracks.done();
    return report;
}

std::vector<ValueBand> returns_by_value(const Races& races, double scale) {
    constexpr size_t kBands = std::size(kValueBands);
    std::vector<ValueBand> bands(kBands);
    std::vector<Tally> tallies(kBands);
    for (size_t b = 0; b < kBands; ++b) {
        // A band's upper end is the next one's lower end, so the bands meet without gaps; the last
        // keeps no upper end.
        bands[b].low = kValueBands[b];
        if (b + 1 < kBands) bands[b].high = kValueBands[b + 1];
    }
    for (size_t r = 0; r < races.size(); ++r) {
        const Races::Race race = races[r];
        const std::vector<double> p = win_probabilities(race.ratings, scale);
        for (size_t i = 0; i < race.size(); ++i) {
            const double price = price_of(race, i);
            if (!known(price) || !(price > 1)) continue;
            const double v = p[i] * price;
            // The search runs down from the top band, and a value equal to a lower end belongs to
            // that band. A chance of 0.25 at a price of 4.4 is worth 1.1, which stops at the band
            // from 1.0 to 1.25.
            size_t b = kBands - 1;
            while (b > 0 && v < kValueBands[b]) --b;
            // Counted before the payout is looked at, so a band may show more starters than bets.
            ++bands[b].starters;
            if (known(race.paid)) tallies[b].bet(r, 1, i == race.winner ? race.paid : 0);
        }
    }
    for (size_t b = 0; b < kBands; ++b) bands[b].returns = tallies[b].done();
    return bands;
}

std::vector<PostRow> wins_by_post(const Races& races, double scale) {
    struct Sum {
        int starters = 0, wins = 0;
        double expected = 0, variance = 0;
    };
    std::vector<std::string> tracks;  // in the order each first appears
    // Keyed by the track's place in the list, then the number, so the rows come out by track in
    // order of appearance and by rising number within each.
    std::map<std::pair<size_t, int>, Sum> sums;
    for (size_t r = 0; r < races.size(); ++r) {
        const Races::Race race = races[r];
        size_t track = std::find(tracks.begin(), tracks.end(), race.track) - tracks.begin();
        if (track == tracks.size()) tracks.emplace_back(race.track);
        const std::vector<double> p = win_probabilities(race.ratings, scale);
        for (size_t i = 0; i < race.size(); ++i) {
            const int number = race.post(i);
            if (number <= 0) continue;
            Sum& s = sums[{track, number}];
            ++s.starters;
            s.wins += i == race.winner;
            s.expected += p[i];
            // A start is a win or not, with variance p(1 - p), and the sum treats starts as
            // independent. Four starts at 0.25 expect 1 win with variance 0.75 and an error of
            // 0.87, so 0 to 2 wins lie within two errors.
            s.variance += p[i] * (1 - p[i]);
        }
    }
    std::vector<PostRow> rows;
    for (const auto& [key, s] : sums) {
        PostRow row;
        row.track = tracks[key.first];
        row.number = key.second;
        row.starters = s.starters;
        row.wins = s.wins;
        row.expected = s.expected;
        row.standard_error = std::sqrt(s.variance);
        row.luck = std::fabs(s.wins - s.expected) <= 2 * row.standard_error;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace odds
