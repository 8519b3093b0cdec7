#pragma once
// The harness rating: seven points terms from one horse, doubled.
#include <cstdint>

#include "harness/horse_entry.h"
#include "kit/text.h"

namespace harness {

// Minutes x 100 + seconds of a time m:ss:f ("1:04:1" is 104); the fifths are not in it.
int16_t time_key(const kit::Text& time);
// The fifths of a second, the time's last digit.
int16_t fifths(const kit::Text& time);

// Points by time key. A key between the rows (seconds 60-99, which the entry screen refuses)
// scores 0, so a rating never depends on anything but the horse in front of it.
int16_t half_points(int key);
int16_t final_points(int key);
// Points of a post position with its tier flag (2: second tier). Posts 13-18 score 1 like
// 11 and 12, the table's floor for every post outside the gate.
int16_t post_points(int post, int tier);
int16_t class_move_points(const kit::Text& class_move);
int16_t driver_points(const kit::Text& driver_this, const kit::Text& driver_last);

// The rating of a checked horse. Puts both tier flags back to 1 for the next horse.
int16_t compute_horse_rating(HorseEntry& horse_entry);

}  // namespace harness
