#pragma once
// The PC speaker's sound as samples: a square wave per note, with softened edges, at a
// moderate level.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/music.h"

namespace pc::sound {

inline constexpr int kSampleRate = 48000;

struct Voice {
    double level = 0.25;           // of full scale; a bare square wave is loud
    double ramp_seconds = 0.0015;  // fade in and out of each note, so it starts without a click
    // Of a note followed by another, the part that sounds; the rest is silence so that repeated
    // notes are heard apart (the music notation's normal articulation).
    double sounding = 7.0 / 8.0;
};

// Mono signed 16-bit samples at kSampleRate. Notes start on the sample nearest their time
// since the first, so a tune's length does not drift with rounding.
std::vector<int16_t> synthesise(const std::vector<Note>& notes, const Voice& voice = {});

// Samples in the given seconds, rounded to the nearest.
std::size_t sample_count(double seconds);

}  // namespace pc::sound
