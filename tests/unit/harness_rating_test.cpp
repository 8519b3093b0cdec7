/*
 * Checks the harness rating for whole horses, then its time, post, class and driver terms.
 * compute_horse_rating sums the terms and doubles the sum; the half-mile and final times each give
 * the points of their row less the fifths, and the post term is this race's points minus the last
 * race's. neutral() sets just the two times and leaves the other terms at 0. Rating a horse also
 * writes to it, putting both tier flags back to 1.
 */
#include "harness/harness_rating.h"

#include <gtest/gtest.h>

namespace {

using harness::HorseEntry;

// A horse that scores 0 on every term but the two times.
HorseEntry neutral(const char* half, const char* final_time) {
    HorseEntry h;
    h.half_time = half;
    h.final_time = final_time;
    return h;
}

// The lowest horse shows how the terms meet: -4 for each time, 1 - 8 = -7 for the posts, -5 for
// moving up and -5 for losing the better driver make -25, doubled to -50.
TEST(HarnessRating, WholeHorses) {
    struct {
        const char* what;
        HorseEntry horse;
        int16_t want;
    } cases[] = {
        {"worked example",
         {.horse_name = "EXAMPLE",
          .post_last = 9,
          .post_this = 2,
          .half_time = "1:02:3",
          .final_time = "2:03:1",
          .lengths_gained = 3,
          .parked_out = 2,
          .driver_last = "N",
          .driver_this = "Y",
          .class_move = "D",
          .tier_last = 2,
          .tier_this = 1},
         230},
        {"lowest horse",
         {.horse_name = "SLOWPOKE",
          .post_last = 1,
          .post_this = 8,
          .half_time = "1:20:4",
          .final_time = "2:24:4",
          .lengths_gained = 0,
          .parked_out = 0,
          .driver_last = "Y",
          .driver_this = "N",
          .class_move = "U"},
         -50},
        {"highest horse",
         {.horse_name = "FLYER",
          .post_last = 8,
          .post_this = 1,
          .half_time = "0:50:0",
          .final_time = "1:42:0",
          .lengths_gained = 99,
          .parked_out = 4,
          .driver_last = "N",
          .driver_this = "Y",
          .class_move = "D"},
         614},
        {"the defaults", HorseEntry{}, 2 * (45 + 60)},
    };
    // The reference is not const because the rating resets the tier flags in the horse it is
    // given.
    for (auto& c : cases) EXPECT_EQ(harness::compute_horse_rating(c.horse), c.want) << c.what;
}

// 0:59:4 is the 50 of 0:59:0 minus 4 fifths = 46. Fifths are taken off even where the row gives 0,
// so 1:20:4 ends at -4.
TEST(HarnessRating, TimeTermsAtTheirBoundaries) {
    struct {
        const char* half;
        const char* final_time;
        int half_term, final_term;
    } cases[] = {
        {"0:50:0", "1:42:0", 55, 100},  // fastest accepted
        {"1:20:4", "2:24:4", -4, -4},   // slowest accepted, fifths still count
        {"0:58:4", "1:52:4", 51, 96},   // last keys of the fast band
        {"0:59:0", "1:53:0", 50, 95},   // first rows
        {"1:00:0", "2:00:0", 45, 60},   // the minute: key 59 -> 100, 159 -> 200
        {"0:59:4", "1:59:4", 46, 61},  {"1:08:2", "2:11:2", 3, 3},  // last rows
        {"1:09:0", "2:12:0", 0, 0},                                 // first keys of the slow band
        {"1:04:1", "2:06:2", 24, 28},                               // the help texts' examples
    };
    for (auto c : cases) {
        HorseEntry h = neutral(c.half, c.final_time);
        EXPECT_EQ(harness::compute_horse_rating(h), 2 * (c.half_term + c.final_term))
            << c.half << " " << c.final_time;
    }
}

TEST(HarnessRating, TimeKeysAndGapsBetweenRows) {
    // The key is minutes times 100 plus seconds, without the fifths, so 59 is followed by 100 for
    // 1:00 and the keys 60 to 99 belong to no real time.
    EXPECT_EQ(harness::time_key("1:04:1"), 104);
    EXPECT_EQ(harness::time_key("2:06:2"), 206);
    EXPECT_EQ(harness::time_key("0:59:3"), 59);
    EXPECT_EQ(harness::fifths("0:59:3"), 3);
    // Keys with no row (seconds 60-99) score nothing, whatever was rated before them.
    for (int key : {60, 65, 99}) EXPECT_EQ(harness::half_points(key), 0) << key;
    for (int key : {160, 175, 199}) EXPECT_EQ(harness::final_points(key), 0) << key;
    // A fast horse is rated first so that points left over from it would show in the next total,
    // where just the fifths, 1 and 2, may count.
    HorseEntry fast = neutral("0:50:0", "1:42:0");
    harness::compute_horse_rating(fast);
    HorseEntry gap = neutral("0:65:1", "1:75:2");
    EXPECT_EQ(harness::compute_horse_rating(gap), 2 * (-1 - 2));
}

// In these rows tier 2 raises posts 9 and 10 from 1 to 6 but leaves posts 1 and 13 as they are.
TEST(HarnessRating, PostPositionsAndTiers) {
    struct {
        int post, tier;
        int16_t want;
    } cases[] = {
        {1, 1, 8},  {2, 1, 8},  {3, 1, 6},  {5, 1, 6},  {6, 1, 4},  {7, 1, 2},
        {8, 1, 1},  {9, 1, 1},  {9, 2, 6},  {10, 1, 1}, {10, 2, 6}, {11, 2, 1},
        {12, 1, 1}, {13, 1, 1}, {13, 2, 1}, {18, 2, 1}, {1, 2, 8},
    };
    for (auto c : cases)
        EXPECT_EQ(harness::post_points(c.post, c.tier), c.want) << c.post << " tier " << c.tier;
}

TEST(HarnessRating, ClassAndDriverTerms) {
    EXPECT_EQ(harness::class_move_points("U"), -5);
    EXPECT_EQ(harness::class_move_points("u"), -5);
    EXPECT_EQ(harness::class_move_points("D"), 5);
    EXPECT_EQ(harness::class_move_points("d"), 5);
    EXPECT_EQ(harness::class_move_points("S"), 0);
    // The first argument is this race's driver and the second the last race's: gaining a good
    // driver is worth 17, losing one -5.
    EXPECT_EQ(harness::driver_points("Y", "Y"), 12);
    EXPECT_EQ(harness::driver_points("Y", "N"), 17);
    EXPECT_EQ(harness::driver_points("N", "N"), 0);
    EXPECT_EQ(harness::driver_points("N", "Y"), -5);
    EXPECT_EQ(harness::driver_points("y", "N"), 0);  // only an upper-case Y is a yes
}

TEST(HarnessRating, TierFlagsAreBackToOneAfterEveryRating) {
    HorseEntry h = neutral("1:00:0", "2:00:0");
    h.post_last = 9;
    h.post_this = 10;
    h.tier_last = 2;
    h.tier_this = 2;
    EXPECT_EQ(harness::compute_horse_rating(h), 2 * (45 + 60 + 6 - 6));
    EXPECT_EQ(h.tier_last, 1);
    EXPECT_EQ(h.tier_this, 1);
    // The same horse rated again without a tier answer: post 10 now scores 1 against 1.
    h.post_last = 1;
    EXPECT_EQ(harness::compute_horse_rating(h), 2 * (45 + 60 + 1 - 8));
    EXPECT_EQ(h.tier_last, 1);
    EXPECT_EQ(h.tier_this, 1);
}

}  // namespace
