/*
 * Scores one horse from lookup tables: each time becomes an integer key, the key finds its points,
 * and the fifths come off afterwards. Post, class move and driver points have small tables of
 * their own, and horse_rating gathers the terms and doubles them. Only compute_horse_rating
 * changes the horse it is given, and only once the rating is taken.
 */
#include "harness/harness_rating.h"

#include <algorithm>
#include <array>
#include <span>

namespace harness {
namespace {

struct KeyPoints {
    int16_t key;
    int16_t points;
};

// A points table by time key: the rows, and what keys before the first and after the last
// row score.
struct TimeTable {
    int16_t faster;
    std::span<const KeyPoints> rows;
    int16_t slower;
};

constexpr KeyPoints kHalfRows[] = {
    {59, 50},  {100, 45}, {101, 40}, {102, 35}, {103, 30},
    {104, 25}, {105, 20}, {106, 15}, {107, 10}, {108, 5},
};
constexpr TimeTable kHalfPoints{55, kHalfRows, 0};

constexpr KeyPoints kFinalRows[] = {
    {153, 95}, {154, 90}, {155, 85}, {156, 80}, {157, 75}, {158, 70}, {159, 65},
    {200, 60}, {201, 55}, {202, 50}, {203, 45}, {204, 40}, {205, 35}, {206, 30},
    {207, 25}, {208, 20}, {209, 15}, {210, 10}, {211, 5},
};
constexpr TimeTable kFinalPoints{100, kFinalRows, 0};

// The rows must stand in ascending key order, since the first and the last mark the bounds. For
// the half, key 58 scores 55, 106 scores 15 and 109 scores 0; 75 lies inside the bounds but has no
// row, so it scores 0 too.
int16_t lookup(const TimeTable& table, int key) {
    if (key < table.rows.front().key) return table.faster;
    if (key > table.rows.back().key) return table.slower;
    auto row = std::find_if(table.rows.begin(), table.rows.end(),
                            [key](const KeyPoints& r) { return r.key == key; });
    return row != table.rows.end() ? row->points : 0;
}

struct PostPoints {
    int16_t first_tier;
    int16_t second_tier;
};

// Posts 1-18; only 9 and 10 care about the tier.
constexpr std::array<PostPoints, 18> kPostPoints = {{
    {8, 8},
    {8, 8},
    {6, 6},
    {6, 6},
    {6, 6},
    {4, 4},
    {2, 2},
    {1, 1},
    {1, 6},
    {1, 6},
    {1, 1},
    {1, 1},
    {1, 1},
    {1, 1},
    {1, 1},
    {1, 1},
    {1, 1},
    {1, 1},
}};

struct ClassPoints {
    char move;
    int16_t points;
};
constexpr ClassPoints kClassPoints[] = {
    {'U', -5}, {'u', -5}, {'D', 5}, {'d', 5}, {'S', 0}, {'s', 0},
};

// By [driver this race above 15%][driver last race above 15%].
constexpr int16_t kDriverPoints[2][2] = {
    {0, -5},
    {17, 12},
};

// One character's number, as kit::numeric_value reads it alone: a digit's, else 0.
int16_t digit(std::string_view text, size_t index) {
    if (index >= text.size() || text[index] < '0' || text[index] > '9') return 0;
    return static_cast<int16_t>(text[index] - '0');
}

}  // namespace

int16_t time_key(std::string_view t) {
    int16_t seconds = 0;
    // A text under four characters has no seconds to read, so the key is the minutes alone: "2"
    // gives 200.
    if (t.size() >= 4)
        // Two digits, as a time that passed its field's picture has them; else read as a text.
        seconds = t[2] >= '0' && t[2] <= '9' && t[3] >= '0' && t[3] <= '9'
                      ? static_cast<int16_t>((t[2] - '0') * 10 + (t[3] - '0'))
                      : static_cast<int16_t>(kit::numeric_value(t.substr(2, 2)));
    return static_cast<int16_t>(digit(t, 0) * 100 + seconds);
}

// Reads the last character whatever the length, so "1:04:3" gives 3; an empty text or a last
// character that is no digit gives 0.
int16_t fifths(std::string_view time) {
    return time.empty() ? int16_t{0} : digit(time, time.size() - 1);
}

int16_t half_points(int key) {
    return lookup(kHalfPoints, key);
}

int16_t final_points(int key) {
    return lookup(kFinalPoints, key);
}

int16_t post_points(int post, int tier) {
    // Checked before the table is indexed with post - 1: a post outside 1-18 scores 0 instead of
    // reading beyond the array.
    if (post < 1 || post > static_cast<int>(kPostPoints.size())) return 0;
    const PostPoints& p = kPostPoints[post - 1];
    // A tier other than 2 counts as the first: post 9 scores 6 with tier 2 and 1 otherwise.
    return tier == 2 ? p.second_tier : p.first_tier;
}

int16_t class_move_points(std::string_view class_move) {
    for (const auto& c : kClassPoints)
        if (class_move.size() == 1 && class_move[0] == c.move) return c.points;
    return 0;
}

int16_t driver_points(std::string_view driver_this, std::string_view driver_last) {
    auto yes = [](std::string_view t) { return t.size() == 1 && t[0] == 'Y'; };
    // The two flags index the table as 0 or 1: Y now and N last time is [1][0], 17 points.
    // Anything but a single capital Y counts as no.
    return kDriverPoints[yes(driver_this)][yes(driver_last)];
}

HorseFacts facts_of(const HorseEntry& h) {
    return {h.half_time, h.final_time, h.driver_last, h.driver_this,    h.class_move, h.post_last,
            h.post_this, h.tier_last,  h.tier_this,   h.lengths_gained, h.parked_out};
}

card::Breakdown horse_rating(const HorseEntry& h) {
    return horse_rating(facts_of(h));
}

card::Breakdown horse_rating(const HorseFacts& h) {
    // Each fifth costs a point: 1:02:3 has key 102 for 35 points, less 3 is 32.
    const int half = half_points(time_key(h.half_time)) - fifths(h.half_time);
    const int final_time = final_points(time_key(h.final_time)) - fifths(h.final_time);
    const int post = post_points(h.post_this, h.tier_this) - post_points(h.post_last, h.tier_last);
    const int terms[] = {final_time,
                         half,
                         post,
                         h.lengths_gained,
                         class_move_points(h.class_move),
                         driver_points(h.driver_this, h.driver_last),
                         6 * h.parked_out};
    card::Breakdown breakdown;
    breakdown.points.reserve(std::size(terms));
    // With the defaults of HorseEntry only the times score, 60 and 45, so the doubled points add
    // up to 210.
    for (int term : terms) breakdown.points.push_back(static_cast<int16_t>(2 * term));
    return breakdown;
}

int16_t compute_horse_rating(HorseEntry& h) {
    // Taken before the tiers are reset, because the post term reads them.
    const int16_t rating = horse_rating(h).rating();
    h.tier_this = 1;
    h.tier_last = 1;
    return rating;
}

}  // namespace harness
