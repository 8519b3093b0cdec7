#pragma once
// The harness rating: seven points terms from one horse, doubled.
#include <cstdint>
#include <string_view>

#include "card/breakdown.h"
#include "harness/horse_entry.h"
#include "kit/text.h"

namespace harness {

// Minutes x 100 + seconds of a time m:ss:f ("1:04:1" is 104); the fifths are not in it.
int16_t time_key(std::string_view time);
// The fifths of a second, the time's last digit.
int16_t fifths(std::string_view time);

// Points by time key. A key between the rows (seconds 60-99, which the entry screen refuses)
// scores 0, so a rating never depends on anything but the horse in front of it.
int16_t half_points(int key);
int16_t final_points(int key);
// Points of a post position with its tier flag (2: second tier). Posts 13-18 score 1 like
// 11 and 12, the table's floor for every post outside the gate.
int16_t post_points(int post, int tier);
int16_t class_move_points(std::string_view class_move);
int16_t driver_points(std::string_view driver_this, std::string_view driver_last);

// The seven terms of a horse's rating, in the order of horse_rating's points. The rating is
// twice their sum, so each is given as it counts there: doubled.
// clang-format off
inline constexpr card::Factor kHorseFactors[] = {
    {"final_time_term", "Fin", "final time"},
    {"half_mile_term", "Half", "half-mile time"},
    {"post_position_term", "Post", "post position this race against last"},
    {"lengths_gained", "Len", "lengths gained"},
    {"class_term", "Cls", "class move"},
    {"driver_term", "Drv", "drivers"},
    {"parked_out_term", "Park", "parked out"},
};
// clang-format on

// What the rating reads of a horse, wherever its texts are held: a card's rows are rated from
// the bytes of the file.
struct HorseFacts {
    std::string_view half_time, final_time;  // m:ss:f
    std::string_view driver_last, driver_this, class_move;
    int16_t post_last = 1, post_this = 1, tier_last = 1, tier_this = 1;
    int16_t lengths_gained = 0, parked_out = 0;
};
HorseFacts facts_of(const HorseEntry& horse_entry);

// The rating of a checked horse, term by term; their sum is the rating.
card::Breakdown horse_rating(const HorseFacts& horse);
card::Breakdown horse_rating(const HorseEntry& horse_entry);
// The same, as the entry screen shows it; puts both tier flags back to 1 for the next horse.
int16_t compute_horse_rating(HorseEntry& horse_entry);

}  // namespace harness
