#pragma once
// The rating of a greyhound: points for speed, class change, box, running style against the
// box, early speed, a beaten favourite and a strong kennel, on a base of 50.
#include <array>
#include <cstdint>

#include "hound/dog_entry.h"

namespace hound {

int16_t speed_points(float last_speed);
int16_t class_points(int16_t class_code);
// From the class of the last race to tonight's.
int16_t class_change_points(int16_t last_class, int16_t tonight_class);
int16_t box_points(int16_t box);
int16_t running_style_points(int16_t box, int16_t inside_remarks, int16_t outside_remarks);
int16_t early_speed_points(const std::array<int16_t, 4>& first_turn);

int16_t compute_dog_rating(const DogEntry& dog);

}  // namespace hound
