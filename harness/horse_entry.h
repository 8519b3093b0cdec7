#pragma once
// One harness horse as the entry screen describes it; the rating reads nothing else.
#include <cstdint>

#include "kit/text.h"

namespace harness {

struct HorseEntry {
    kit::Text horse_name;
    int16_t post_last = 1;            // post position in the last race
    int16_t post_this = 1;            // post position in this race
    kit::Text half_time = "1:00:0";   // leader's time at the half-mile point, m:ss:f
    kit::Text final_time = "2:00:0";  // the horse's final time in its last race, m:ss:f
    int16_t lengths_gained = 0;       // on the leader in the stretch of the last race
    int16_t parked_out = 0;           // parked-out signs in the record of the last race
    kit::Text driver_last = "N";      // "Y": last race's driver won more than 15%
    kit::Text driver_this = "N";      // "Y": this race's driver won more than 15%
    kit::Text class_move = "S";       // "U" up, "D" down, "S" same class
    // Not on the screen: only the tier question sets them, and every rating puts them back.
    int16_t tier_last = 1;  // 2: second tier in the last race
    int16_t tier_this = 1;  // 2: second tier in this race
};

}  // namespace harness
