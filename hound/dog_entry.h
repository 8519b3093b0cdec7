#pragma once
// The values of one dog, shared between the dog-entry screen and the rating.
#include <array>
#include <cstdint>

#include "kit/text.h"

namespace hound {

// Class codes as entered on the screen.
enum ClassCode : int16_t { AA = 1, A, B, C, D, E, M };

struct DogEntry {
    kit::Text dog_name;     // the dog's number, a space and the name; kept, never rated
    float last_speed = 30;  // seconds; after the screen, the typed time plus 0.005
    int16_t last_class = AA;
    int16_t tonight_class = AA;
    int16_t box = 1;
    int16_t inside_remarks = 0;
    int16_t outside_remarks = 0;
    std::array<int16_t, 4> first_turn = {1, 1, 1, 1};  // the last four races, in field order
    kit::Text beaten_favourite = "N";
    kit::Text top_kennel = "N";
};

}  // namespace hound
