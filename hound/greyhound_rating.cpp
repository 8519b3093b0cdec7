/*
 * Rates a greyhound as a list of points: a base of 50, then speed, class change, box, running
 * style, early speed, and bonuses for a beaten favourite and a top kennel. A DogEntry is first
 * reduced to DogFacts, with its yes/no texts turned into flags, and the points are worked out from
 * those facts alone. Class codes and boxes index tables directly, so they must already lie within
 * the entry screen's limits.
 */
#include "hound/greyhound_rating.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace hound {

namespace {

// Division rounding toward minus infinity: -1 / 2 is -1, not 0.
constexpr int16_t floor_div(int16_t a, int16_t b) {
    int16_t q = static_cast<int16_t>(a / b);
    // C++ division drops the fraction toward zero, so one is taken off when there is a remainder
    // and the signs differ.
    return (a % b != 0 && (a < 0) != (b < 0)) ? static_cast<int16_t>(q - 1) : q;
}

// Points of class codes 1-7: AA, A, B, C, D, E, maiden.
constexpr std::array<int16_t, 8> kClassPoints = {0, 50, 40, 35, 30, 25, 20, 30};

// Points of boxes 1-9: the rail and the outside are worth most.
constexpr std::array<int16_t, 10> kBoxPoints = {0, 5, 3, 0, 0, 0, 0, 3, 5, 0};

// How a dog's remarks suit its box. Within a group every row that holds is applied.
struct RunningStyleRow {
    int16_t first_box, last_box;
    // Takes the inside count first and the outside count second.
    bool (*holds)(int in, int out);
    int16_t change;
};

constexpr RunningStyleRow kRunningStyle[] = {
    {1, 2, [](int in, int out) { return in > 1 && out == 0; }, +20},
    {1, 2, [](int in, int out) { return in == 1 && out == 0; }, +12},
    {1, 2, [](int in, int out) { return in > 1 && in > out; }, +6},
    {1, 2, [](int in, int out) { return out > 1 && in == 0; }, -12},
    // A lone outside remark from the rail mirrors a lone inside remark from the outer boxes.
    {1, 2, [](int in, int out) { return out == 1 && in == 0; }, -8},
    {3, 5, [](int in, int out) { return in > 1 && out == 0; }, +15},
    {3, 5, [](int in, int out) { return in == 1 && out == 0; }, +12},
    {3, 5, [](int in, int out) { return out >= 1 && in >= 1; }, -4},
    {3, 5, [](int in, int out) { return in < out; }, -10},
    {6, 6, [](int in, int out) { return out > 1 && out > in; }, +15},
    {6, 6, [](int in, int out) { return out == 1 && in == 0; }, +10},
    {7, 9, [](int in, int out) { return in > 2 && in > out; }, -18},
    {7, 9, [](int in, int out) { return in == 1 && out == 0; }, -8},
    {7, 9, [](int in, int out) { return out > 1 && out > in; }, +18},
    {7, 9, [](int in, int out) { return out == 1 && in == 0; }, +10},
};

}  // namespace

bool says_yes(std::string_view answer) {
    return !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y');
}

// Gives a point for every two whole seconds under 46. A typed 30.00, stored as 30.005, leaves
// 15.995, so 15 and then 7 points; 29.99 leaves 16.005, so 16 and then 8. A typed 46.00 leaves
// just under 0, which floors to -1 and stays -1 when halved.
int16_t speed_points(float last_speed) {
    auto whole = static_cast<int16_t>(std::floor(46.0f - last_speed));
    return floor_div(whole, 2);
}

// Codes run from 1 to 7; entry 0 of the table only pads it so that a code is its own index.
int16_t class_points(int16_t class_code) {
    return kClassPoints[static_cast<size_t>(class_code)];
}

int16_t class_change_points(int16_t last_class, int16_t tonight_class) {
    const int16_t pl = class_points(last_class), pt = class_points(tonight_class);
    // The wider gap is tested first, as it would pass the next test too. Dropping from AA to A (50
    // to 40) gives 25, from A to B (40 to 35) gives 10, and rising from B to A costs 10. C and
    // maiden both stand at 30, so a move between them gives 0.
    if (pl > pt + 5) return 25;
    if (pl > pt + 4) return 10;
    if (pl < pt) return -10;
    return 0;
}

int16_t box_points(int16_t box) {
    return kBoxPoints[static_cast<size_t>(box)];
}

int16_t running_style_points(int16_t box, int16_t inside_remarks, int16_t outside_remarks) {
    int16_t points = 0;
    // No early exit, as changes add up: box 1 with 3 inside remarks and no outside ones gets 20
    // and 6, so 26. Counts that match no row leave 0.
    for (const auto& row : kRunningStyle)
        if (box >= row.first_box && box <= row.last_box &&
            row.holds(inside_remarks, outside_remarks))
            points = static_cast<int16_t>(points + row.change);
    return points;
}

int16_t early_speed_points(const std::array<int16_t, 4>& first_turn) {
    const int16_t worst =
        std::max<int16_t>(1, *std::max_element(first_turn.begin(), first_turn.end()));
    const int16_t sum = std::accumulate(first_turn.begin(), first_turn.end(), int16_t{0});
    // Leaves out the single worst position and takes the other three from 24. Positions 2, 3, 1
    // and 8 add up to 14, less 8 is 6, so 18 points; four firsts give 21 and four ninths give -3.
    return static_cast<int16_t>(24 - (sum - worst));
}

DogFacts facts_of(const DogEntry& dog) {
    // Values are matched to DogFacts by position, so this order must follow the order of its
    // members.
    return {dog.last_speed,          dog.last_class,
            dog.tonight_class,       dog.box,
            dog.inside_remarks,      dog.outside_remarks,
            dog.first_turn,          says_yes(dog.beaten_favourite),
            says_yes(dog.top_kennel)};
}

card::Breakdown dog_rating(const DogEntry& dog) {
    return dog_rating(facts_of(dog));
}

// The race card's quick path calls this overload directly with facts it has built itself, so a
// rule changed here reaches both paths. An untouched DogEntry gives 50, 8, 0, 5, 0, 21, 0 and 0.
card::Breakdown dog_rating(const DogFacts& dog) {
    return {{
        50,
        speed_points(dog.last_speed),
        class_change_points(dog.last_class, dog.tonight_class),
        box_points(dog.box),
        running_style_points(dog.box, dog.inside_remarks, dog.outside_remarks),
        early_speed_points(dog.first_turn),
        static_cast<int16_t>(dog.beaten_favourite ? 5 : 0),
        static_cast<int16_t>(dog.top_kennel ? 5 : 0),
    }};
}

int16_t compute_dog_rating(const DogEntry& dog) {
    return dog_rating(dog).rating();
}

}  // namespace hound
