// What the tests and benchmarks know of harncap: horses drawn and typed in, and its sport.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/draws.h"
#include "tests/support/program_kit.h"

namespace harness {
namespace {

using testing_support::CardValues;
using testing_support::chance;
using testing_support::fifths_time;
using testing_support::normal;
using testing_support::one_of;
using testing_support::pick;

// A field of one class: its horses' times about the class's par, posts 1..n this race (the
// ninth and tenth mostly behind the gate, in the second tier), the rest as cards show them.
std::vector<CardValues> horse_field(int n, std::mt19937& random) {
    const int par_final = 5 * pick(random, 119, 125) + pick(random, 0, 4);
    const int par_half = 5 * pick(random, 59, 63) + pick(random, 0, 4);
    const std::vector<int> posts = testing_support::shuffled_posts(random, n);
    const std::vector<std::string> name = testing_support::names(random, n);
    constexpr int kLengths[] = {0, 0, 0, 1, 1, 2, 2, 3, 4, 5, 6, 8};
    constexpr int kParked[] = {0, 0, 0, 0, 1, 1, 2, 3, 4};
    constexpr const char* kClassMoves[] = {"U", "D", "S", "S"};
    std::vector<CardValues> field;
    for (int i = 0; i < n; ++i) {
        auto tier = [&](int post) {
            return post >= 9 ? std::string(chance(random, 0.8) ? "2" : "1") : std::string();
        };
        const int post_last = pick(random, 1, 10), post_this = posts[i];
        const int final_time =
            std::clamp(par_final + static_cast<int>(std::lround(normal(random, 0, 7.5))), 510, 720);
        const int half_time =
            std::clamp(par_half + static_cast<int>(std::lround(normal(random, 0, 5))), 250, 400);
        field.push_back({{"horse_name", name[i]},
                         {"post_last", std::to_string(post_last)},
                         {"tier_last", tier(post_last)},
                         {"post_this", std::to_string(post_this)},
                         {"tier_this", tier(post_this)},
                         {"half_time", fifths_time(half_time)},
                         {"final_time", fifths_time(final_time)},
                         {"lengths_gained", std::to_string(one_of(random, kLengths))},
                         {"parked_out", std::to_string(one_of(random, kParked))},
                         testing_support::yes_no("driver_last", random, 0.35),
                         testing_support::yes_no("driver_this", random, 0.35),
                         {"class_move", one_of(random, kClassMoves)}});
    }
    return field;
}

// Entrant n of a benchmark's card, at post `post`.
std::string bench_row(std::mt19937& random, int n, int post) {
    namespace lib = testing_support::library;
    const int post_last = lib::pick(random, 1, 12);
    auto tier = [&](int p) { return p >= 9 ? std::to_string(lib::pick(random, 1, 2)) : ""; };
    return "HORSE " + std::to_string(n) + ',' + std::to_string(post_last) + ',' + tier(post_last) +
           ',' + std::to_string(post) + ",," + lib::fifths(random, 50 * 5, 80 * 5) + ',' +
           lib::fifths(random, 102 * 5, 144 * 5) + ',' + std::to_string(lib::pick(random, 0, 20)) +
           ',' + std::to_string(lib::pick(random, 0, 4)) + ',' + lib::yes_no(random) + ',' +
           lib::yes_no(random) + ',' + "UDS"[lib::pick(random, 0, 2)];
}

// A horse typed in field by field (SILVER STAR, from post 3 to post 5, class the same), then
// the screen's questions answered.
constexpr testing_support::KeyStep kRating[] = {
    {" SILVER STAR\r3\r5\r102320312\r1yns", "S", 16, 62},
    {"\x1b", "Are you through with this horse? (Y/N)"},
    {"y", "Handicap another Horse? (Y/N)"},
};

}  // namespace

const testing_support::ProgramKit& test_kit() {
    static const testing_support::ProgramKit kit{
        .program = "harncap",
        .draw_field = horse_field,
        .most_starters = 10,
        // North American harness racing: favourites win about 40 % of races, more than the
        // thoroughbreds' 35-37 %, as fields are small and the outside posts seldom win.
        .favourite_win_rate = 0.40,
        .history_seed = 2603,
        .rating = kRating,
        .rating_text = "The rating of this horse is",
        .second_field_help = "post position",
        .entry_screen = "NHARN4",
        .bench_columns =
            "horse_name,post_last,tier_last,post_this,tier_this,half_time,"
            "final_time,lengths_gained,parked_out,driver_last,driver_this,class_move",
        .bench_row = bench_row,
    };
    return kit;
}

}  // namespace harness
