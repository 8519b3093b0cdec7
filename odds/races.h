#pragma once
// The races a report counts, as every figure goes through them: a race's starters side by
// side, each one its rating, its factors' points and its morning line, so that a history of a
// million starters takes some thirty megabytes and a figure is a pass or a few over it.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "odds/history.h"

namespace odds {

// A morning line or a payout that is not known.
inline constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
inline bool known(double x) {
    return !std::isnan(x);
}

// A place of the finish no starter, or more than one, is known to have taken.
inline constexpr uint32_t kNoPlace = UINT32_MAX;

// What a race holds beside its ratings, points and morning lines, where the history gives it:
// the tote's odds and the user's bets by starter (empty: none), the posts, who finished second
// and third, and the race's date and track.
struct RaceExtras {
    std::span<const double> odds, bets;  // kUnknown where a starter has none
    std::span<const uint16_t> posts;     // 0 where none is known
    uint32_t second = kNoPlace, third = kNoPlace;
    std::string_view date, track;
};

class Races {
  public:
    Races() = default;
    explicit Races(size_t factors) : factors_(factors) {}
    // The counted races of a History (points as whole numbers, as the factors give them):
    // what the tests and a short history build.
    Races(const std::vector<Counted>& counted);  // NOLINT: the small path converts at once

    struct Race {
        std::span<const double> ratings;
        std::span<const int16_t> points;        // `factors` a starter, starter after starter
        std::span<const double> morning_lines;  // kUnknown where a starter has none
        size_t factors = 0;
        size_t winner = 0;
        double paid = kUnknown;  // the winner's odds, stake included
        // Empty where no starter of the race's chunk has them.
        std::span<const double> tote, bets;
        std::span<const uint16_t> posts;
        uint32_t second = kNoPlace, third = kNoPlace;
        std::string_view date, track;
        size_t size() const { return ratings.size(); }
        int16_t point(size_t starter, size_t factor) const {
            return points[starter * factors + factor];
        }
        double odds(size_t starter) const { return tote.empty() ? kUnknown : tote[starter]; }
        double bet(size_t starter) const { return bets.empty() ? kUnknown : bets[starter]; }
        int post(size_t starter) const { return posts.empty() ? 0 : posts[starter]; }
        // Every starter has the tote's odds.
        bool all_odds() const {
            if (tote.empty()) return false;
            for (double o : tote)
                if (!known(o)) return false;
            return true;
        }
    };

    size_t size() const { return races_.size(); }
    bool empty() const { return races_.empty(); }
    size_t starters() const { return starters_; }
    size_t factors() const { return factors_; }
    Race operator[](size_t r) const;
    // A race's ratings alone, for a figure that reads nothing else of it.
    std::span<const double> ratings(size_t r) const {
        const Entry& e = races_[r];
        return {chunks_[e.chunk].ratings.get() + e.first, e.starters};
    }

    // A race of two starters or more and one winner among them.
    void add(std::span<const double> ratings, std::span<const int16_t> points,
             std::span<const double> morning_lines, size_t winner, double paid,
             const RaceExtras& extras = {});
    // Any race with the tote's odds, or a bet, for a starter.
    bool any_odds() const { return any_odds_; }
    bool any_bets() const { return any_bets_; }

  private:
    friend class RaceCollector;
    // Starters side by side in chunks, each race within one, so that growing never copies
    // what is kept nor holds it twice.
    struct Chunk {
        size_t capacity = 0, size = 0;
        std::unique_ptr<double[]> ratings, morning_lines;
        std::unique_ptr<int16_t[]> points;
        std::unique_ptr<uint16_t[]> posts;
        // Made for the first starter of the chunk that has them, so that a history without
        // the tote's odds or bets takes no room for them.
        std::unique_ptr<double[]> odds, bets;
    };
    static constexpr size_t kChunk = size_t{1} << 16;
    struct Entry {
        uint32_t chunk, first, starters, winner;
        double paid;
        uint32_t second = kNoPlace, third = kNoPlace;
        uint32_t date = 0, track = 0;  // in labels_; 0: none
    };
    // The odds' or the bets' array of a chunk, made (all unknown) where it has none yet.
    static double* made(std::unique_ptr<double[]>& column, size_t capacity);
    uint32_t label(std::string_view text);
    // Room for n starters side by side at the end: their chunk, and the place of the first.
    std::pair<uint32_t, uint32_t> room(size_t n);
    void copy_starters(uint32_t to_chunk, uint32_t to, uint32_t from_chunk, uint32_t from,
                       size_t n);

    size_t factors_ = 0;
    size_t starters_ = 0;
    std::vector<Chunk> chunks_;
    std::vector<Entry> races_;
    std::vector<std::string> labels_ = {""};  // the races' dates and tracks, each once
    bool any_odds_ = false, any_bets_ = false;
};

// Which of the races a figure is over: all of them, those of one fold (held out), or those of
// the other folds (the fold's training).
struct Part {
    enum class Kind : uint8_t { all, fold, rest };
    Kind kind = Kind::all;
    int fold = 0;
    static Part all() { return {}; }
    static Part held_out(int f) { return {Kind::fold, f}; }
    static Part training(int f) { return {Kind::rest, f}; }
    bool has(size_t race) const {
        return kind == Kind::all || (fold_of(race) == fold) == (kind == Kind::fold);
    }
};

// Why races were left out of a history.
struct LeftOut {
    int one_starter = 0;      // one starter or none: nothing to tell
    int several_winners = 0;  // a dead heat, or a slip
    int no_winner = 0;        // no result yet
    int bets = 0;             // the user's bets on the starters of those races
};

// Starters as a file gives them, each with the race it is in (numbered from 0 as they first
// appear), races' rows together or not: grouped into Races at the end, in the order of the
// races, each race's starters in the order they came. Kept compactly as they arrive.
class RaceCollector {
  public:
    explicit RaceCollector(size_t factors);
    // A starter: `finish` 0 where none is known; `paid` the odds on its row (kUnknown if none).
    void add(uint32_t race, double rating, std::span<const int16_t> points, double morning_line,
             int finish, double paid);
    // The same with what else the history gives of it: the tote's odds, the user's bet (each
    // kUnknown where none), its post (0: none).
    struct More {
        double odds = kUnknown, bet = kUnknown;
        int post = 0;
    };
    void add(uint32_t race, double rating, std::span<const int16_t> points, double morning_line,
             int finish, double paid, const More& more);
    // The race's date and track, as its first row gives them.
    void label(uint32_t race, std::string_view date, std::string_view track);
    // The races that count; the rest counted in `left_out`. The collector is emptied.
    Races races(LeftOut& left_out);

  private:
    struct RaceTally {
        uint32_t starters = 0;
        uint32_t firsts = 0;
        uint32_t winner = 0;  // its place among the race's starters
        double paid = kUnknown;
        // Who finished second and third, among the race's starters: kNoPlace where none did,
        // or several.
        uint32_t second = kNoPlace, third = kNoPlace;
        uint32_t date = 0, track = 0;
        uint32_t bets = 0;
        uint8_t seconds = 0, thirds = 0;  // held at 2: more than one is all that matters
        bool labelled = false;
    };
    // Starters of one race one after another in the file, side by side in one chunk.
    struct Run {
        uint32_t race, chunk, first, starters;
    };
    Races store_;
    std::vector<RaceTally> races_;
    std::vector<Run> runs_;  // one per race where the file keeps a race's rows together
};

}  // namespace odds
