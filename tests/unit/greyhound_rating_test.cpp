/*
 * Pins the greyhound rating to exact numbers, first for whole dogs and then term by term. A row of
 * typed answers becomes a DogEntry through entry(), and compute_dog_rating turns that into one
 * total. The totals expected here are a base of 50 plus the speed, class change, box, running
 * style and early speed points, and 5 for each yes. The later tests check those terms alone, so a
 * wrong total can be traced to the term that moved.
 */
#include "hound/greyhound_rating.h"

#include <gtest/gtest.h>

#include "hound/dog_screen.h"

namespace {

using namespace hound;

// A dog as the user types it: the speed goes through the screen's own conversion.
struct Dog {
    const char* speed;
    // The rows fill these by position, so swapping last_class and tonight_class would still
    // compile and turn a drop in class into a rise.
    int16_t last_class, tonight_class, box, in, out;
    std::array<int16_t, 4> first_turn;
    const char* favourite;
    const char* kennel;

    DogEntry entry() const {
        DogEntry d;
        d.last_speed = stored_speed(speed);
        d.last_class = last_class;
        d.tonight_class = tonight_class;
        d.box = box;
        d.inside_remarks = in;
        d.outside_remarks = out;
        d.first_turn = first_turn;
        d.beaten_favourite = favourite;
        d.top_kennel = kennel;
        return d;
    }
};

// The 59.99 row is 50 - 7 for speed - 10 for the rise from E to AA + 0 for box 9 - 18 for style -
// 3 for early speed = 12. Class counts through the change alone; class_points is not added as
// such.
TEST(GreyhoundRating, WorkedCases) {
    struct {
        Dog dog;
        int16_t rating;
    } cases[] = {
        {{"30.00", AA, AA, 1, 0, 0, {1, 1, 1, 1}, "N", "N"}, 83},  // the screen's defaults
        {{"30.50", A, B, 1, 2, 0, {1, 2, 3, 5}, "Y", "N"}, 121},
        {{"30.50", A, B, 1, 2, 0, {1, 2, 3, 5}, "y", "n"}, 121},
        {{"37.40", C, C, 6, 0, 2, {3, 4, 2, 6}, "N", "Y"}, 89},
        {{"31.99", M, D, 8, 3, 1, {8, 7, 6, 5}, "N", "N"}, 60},
        {{"33.20", B, B, 4, 1, 2, {5, 5, 5, 5}, "N", "N"}, 51},
        {{"26.00", AA, E, 1, 6, 0, {1, 1, 1, 1}, "Y", "Y"}, 146},  // highest reachable
        {{"59.99", E, AA, 9, 6, 0, {9, 9, 9, 9}, "N", "N"}, 12},
        {{"60.00", E, AA, 9, 6, 0, {9, 9, 9, 9}, "N", "N"}, 11},  // lowest reachable
        {{"30.00", AA, AA, 2, 0, 1, {1, 1, 1, 1}, "N", "N"}, 50 + 7 + 3 - 8 + 21},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compute_dog_rating(c.dog.entry()), c.rating)
            << c.dog.speed << " box " << c.dog.box;
}

// A point is lost as an even second is reached: 29.99 gives 8, 30.00 gives 7 and 31.00 still 7.
// The points go on below zero, so 46.00 is -1.
TEST(GreyhoundRating, SpeedCountsTheWholeSecondsTyped) {
    struct {
        const char* typed;
        int16_t points;
    } cases[] = {
        {"26.00", 9},  {"29.99", 8},  {"30.00", 7},  {"30", 7},    {"30.99", 7},
        {"31.00", 7},  {"38.00", 3},  {"45.00", 0},  {"45.99", 0}, {"46.00", -1},
        {"47.00", -1}, {"59.99", -7}, {"60.00", -8},
    };
    for (auto c : cases) EXPECT_EQ(speed_points(stored_speed(c.typed)), c.points) << c.typed;
    // The added 0.005 is what makes a typed 30.00 worth 7: the bare 30 would be worth 8.
    EXPECT_EQ(speed_points(30.0f), 8);
}

TEST(GreyhoundRating, ClassPoints) {
    // Indexed by code - 1, so the codes must run from AA = 1 to M = 7. M comes last but is worth
    // the same 30 as C, so codes cannot rank the classes.
    const int16_t points[] = {50, 40, 35, 30, 25, 20, 30};
    for (int16_t code = AA; code <= M; ++code)
        EXPECT_EQ(class_points(code), points[code - 1]) << code;
}

// The change is the last race's class_points minus tonight's: M to E is 30 - 20 = 10, hence 25,
// while A to B is exactly 5, hence 10.
TEST(GreyhoundRating, ClassChange) {
    struct {
        int16_t last, tonight, points;
    } cases[] = {
        // a drop of more than 5 points
        {AA, A, 25},
        {AA, E, 25},
        {A, C, 25},
        {B, D, 25},
        {C, E, 25},
        {M, E, 25},
        // a drop of exactly 5
        {A, B, 10},
        {B, C, 10},
        {C, D, 10},
        {D, E, 10},
        {M, D, 10},
        // the same points
        {AA, AA, 0},
        {E, E, 0},
        {C, M, 0},
        {M, C, 0},
        // any rise
        {E, D, -10},
        {B, A, -10},
        {D, M, -10},
        {E, AA, -10},
    };
    for (auto c : cases)
        EXPECT_EQ(class_change_points(c.last, c.tonight), c.points) << c.last << "->" << c.tonight;
}

TEST(GreyhoundRating, BoxPoints) {
    const int16_t points[] = {5, 3, 0, 0, 0, 0, 3, 5, 0};
    for (int16_t box = 1; box <= 9; ++box) EXPECT_EQ(box_points(box), points[box - 1]) << box;
}

// In boxes 3-5 two deductions add up: remarks of both kinds cost 4 and more outside than inside
// ones cost 10, so 1 in and 2 out gives -14.
TEST(GreyhoundRating, RunningStyleAgainstTheBox) {
    struct {
        int16_t box, in, out, points;
    } cases[] = {
        // boxes 1-2: an inside runner is helped, an outside runner hindered
        {1, 2, 0, 20 + 6},
        {2, 6, 0, 20 + 6},
        {2, 1, 0, 12},
        {1, 3, 1, 6},
        {1, 2, 2, 0},
        {1, 0, 2, -12},
        {2, 0, 1, -8},
        {1, 0, 0, 0},
        {1, 1, 1, 0},
        // boxes 3-5
        {3, 2, 0, 15},
        {4, 1, 0, 12},
        {5, 2, 2, -4},
        {4, 1, 2, -4 - 10},
        {3, 0, 1, -10},
        {5, 3, 1, -4},
        {4, 0, 0, 0},
        // box 6
        {6, 0, 2, 15},
        {6, 1, 2, 15},
        {6, 0, 1, 10},
        {6, 2, 0, 0},
        {6, 2, 2, 0},
        // boxes 7-9: the mirror of the rail
        {7, 3, 1, -18},
        {9, 6, 0, -18},
        {8, 2, 0, 0},
        {9, 1, 0, -8},
        {7, 0, 2, 18},
        {8, 1, 3, 18},
        {9, 0, 1, 10},
        {7, 3, 3, 0},
        {8, 0, 0, 0},
    };
    for (auto c : cases)
        EXPECT_EQ(running_style_points(c.box, c.in, c.out), c.points)
            << "box " << c.box << " in " << c.in << " out " << c.out;
}

// The points are 24 minus the sum of the three lowest positions, in whatever order they come: 3,
// 4, 2, 6 gives 24 - 9 = 15.
TEST(GreyhoundRating, EarlySpeedIsTheThreeBestFirstTurns) {
    struct {
        std::array<int16_t, 4> turns;
        int16_t points;
    } cases[] = {
        {{1, 1, 1, 1}, 21}, {{9, 9, 9, 9}, -3}, {{1, 2, 3, 5}, 18}, {{3, 4, 2, 6}, 15},
        {{8, 7, 6, 5}, 6},  {{5, 5, 5, 5}, 9},  {{9, 1, 1, 1}, 21}, {{1, 1, 9, 2}, 20},
    };
    for (const auto& c : cases) EXPECT_EQ(early_speed_points(c.turns), c.points);
}

}  // namespace
