// What the tests and benchmarks know of houndcap: greyhounds drawn and typed in, and its sport.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/draws.h"
#include "tests/support/program_kit.h"

namespace hound {
namespace {

using testing_support::CardValues;
using testing_support::normal;
using testing_support::pick;

// A graded field of greyhounds: boxes 1..n, speeds about the grade's par.
std::vector<CardValues> dog_field(int n, std::mt19937& random) {
    const double par = normal(random, 31.0, 0.4);
    const int grade = pick(random, 2, 6);
    const std::vector<int> boxes = testing_support::shuffled_posts(random, n);
    const std::vector<std::string> name = testing_support::names(random, n);
    std::vector<CardValues> field;
    for (int i = 0; i < n; ++i) {
        const double speed = std::clamp(normal(random, par, 0.35), 26.0, 59.99);
        char speed_text[16];
        std::snprintf(speed_text, sizeof speed_text, "%.2f", speed);
        const int inside = pick(random, 0, 3), outside = pick(random, 0, 3);
        CardValues v = {
            {"dog_name", std::to_string(boxes[i]) + ' ' + name[i]},
            {"last_speed", speed_text},
            {"last_class", std::to_string(std::clamp(grade + pick(random, -1, 1), 1, 7))},
            {"tonight_class", std::to_string(grade)},
            {"box", std::to_string(boxes[i])},
            {"inside_remarks", std::to_string(inside)},
            {"outside_remarks", std::to_string(outside)}};
        for (int turn = 1; turn <= 4; ++turn)
            v.push_back({"first_turn_" + std::to_string(turn), std::to_string(pick(random, 1, 8))});
        v.push_back(testing_support::yes_no("beaten_favourite", random, 0.12));
        v.push_back(testing_support::yes_no("top_kennel", random, 0.25));
        field.push_back(std::move(v));
    }
    return field;
}

// Entrant n of a benchmark's card, in box `box`.
std::string bench_row(std::mt19937& random, int n, int box) {
    namespace lib = testing_support::library;
    const int speed = lib::pick(random, 2600, 5999), inside = lib::pick(random, 0, 6);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", speed / 100, speed % 100);
    std::string row = std::to_string(box) + " DOG " + std::to_string(n) + ',' + text;
    for (int value : {lib::pick(random, 1, 7), lib::pick(random, 1, 7), box, inside,
                      lib::pick(random, 0, 6 - inside), lib::pick(random, 1, 8),
                      lib::pick(random, 1, 8), lib::pick(random, 1, 8), lib::pick(random, 1, 8)})
        row += ',' + std::to_string(value);
    return row + ',' + lib::yes_no(random) + ',' + lib::yes_no(random);
}

// A dog typed in field by field (3 SWIFT, last run at 31.50), then the screen's questions
// answered.
constexpr testing_support::KeyStep kRating[] = {
    {"3 swift\r3150231201235yn", "N", 16, 74},
    {"\x1b", "Is this information correct? (Y/N)"},
    {"y", "Handicap another dog? (Y/N)"},
};

}  // namespace

const testing_support::ProgramKit& test_kit() {
    static const testing_support::ProgramKit kit{
        .program = "houndcap",
        .draw_field = dog_field,
        .most_starters = 8,
        // Greyhounds: favourites win about 36 % of six-dog races (UK graded racing, 2024) and
        // 30-35 % in general; eight dogs make it lower: 32 %.
        .favourite_win_rate = 0.32,
        .history_seed = 2603,
        .rating = kRating,
        .rating_text = "The rating of this dog is",
        .second_field_help = "speed",
        .entry_screen = "NHOUND2",
        .bench_columns =
            "dog_name,last_speed,last_class,tonight_class,box,inside_remarks,"
            "outside_remarks,first_turn_1,first_turn_2,first_turn_3,first_turn_4,"
            "beaten_favourite,top_kennel",
        .bench_row = bench_row,
    };
    return kit;
}

}  // namespace hound
