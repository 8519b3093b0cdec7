#pragma once
// The rating of a greyhound: points for speed, class change, box, running style against the
// box, early speed, a beaten favourite and a strong kennel, on a base of 50.
#include <array>
#include <cstdint>
#include <string_view>

#include "card/breakdown.h"
#include "hound/dog_entry.h"

namespace hound {

int16_t speed_points(float last_speed);
int16_t class_points(int16_t class_code);
// From the class of the last race to tonight's.
int16_t class_change_points(int16_t last_class, int16_t tonight_class);
int16_t box_points(int16_t box);
int16_t running_style_points(int16_t box, int16_t inside_remarks, int16_t outside_remarks);
int16_t early_speed_points(const std::array<int16_t, 4>& first_turn);

// The factors of a dog's rating, in the order of dog_rating's points. The box's points are not
// "box", which in a card and its outputs is the box itself.
// clang-format off
inline constexpr card::Factor kDogFactors[] = {
    {"base", "Base", "the base every dog starts from"},
    {"speed", "Spd", "speed in the last race"},
    {"class_change", "Cls", "class change"},
    {"box_points", "Box", "box tonight", "box"},
    {"running_style", "Sty", "running style against the box"},
    {"early_speed", "Erly", "early speed (first turns)"},
    {"beaten_favourite", "Fav", "beaten favourite"},
    {"top_kennel", "Knl", "top kennel"},
};
// clang-format on

// What the rating reads of a dog, wherever its texts are held: a card's rows are rated from the
// bytes of the file.
struct DogFacts {
    float last_speed = 30;
    int16_t last_class = AA, tonight_class = AA, box = 1;
    int16_t inside_remarks = 0, outside_remarks = 0;
    std::array<int16_t, 4> first_turn = {1, 1, 1, 1};
    bool beaten_favourite = false, top_kennel = false;
};
DogFacts facts_of(const DogEntry& dog);
// A yes/no field's answer as the rating takes it.
bool says_yes(std::string_view answer);

// The rating of a dog, factor by factor; their sum is the rating.
card::Breakdown dog_rating(const DogFacts& dog);
card::Breakdown dog_rating(const DogEntry& dog);
int16_t compute_dog_rating(const DogEntry& dog);

}  // namespace hound
