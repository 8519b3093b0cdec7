#include "pc/sound/synthesiser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pc::sound {
namespace {

// Polynomial band-limited step: the correction that spreads a jump over the two samples
// around it, so the edges of the square wave do not alias into audible whistles.
double poly_blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Raised-cosine gain for the first and last ramp samples of a note.
double envelope(std::size_t i, std::size_t length, std::size_t ramp) {
    std::size_t from_edge = std::min(i, length - 1 - i);
    if (from_edge >= ramp) return 1.0;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * (from_edge + 0.5) / ramp);
}

void render_square(std::vector<int16_t>& out, std::size_t begin, std::size_t length, double hz,
                   const Voice& voice) {
    if (length == 0 || hz <= 0 || hz >= kSampleRate / 2.0) return;
    const double dt = hz / kSampleRate;
    const double scale = voice.level * 32767.0;
    const std::size_t ramp =
        std::min(length / 2, static_cast<std::size_t>(voice.ramp_seconds * kSampleRate));
    // Half a sample in, so the first edge sits between samples like every later one.
    double phase = dt / 2;
    for (std::size_t i = 0; i < length; ++i) {
        double v = phase < 0.5 ? 1.0 : -1.0;
        v += poly_blep(phase, dt);
        v -= poly_blep(std::fmod(phase + 0.5, 1.0), dt);
        double gain = ramp ? envelope(i, length, ramp) : 1.0;
        out[begin + i] = static_cast<int16_t>(std::lround(v * gain * scale));
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
    }
}

}  // namespace

std::size_t sample_count(double seconds) {
    return seconds > 0 ? static_cast<std::size_t>(std::llround(seconds * kSampleRate)) : 0;
}

std::vector<int16_t> synthesise(const std::vector<Note>& notes, const Voice& voice) {
    std::vector<int16_t> out(sample_count(total_seconds(notes)), 0);
    double elapsed = 0;
    for (std::size_t n = 0; n < notes.size(); ++n) {
        const std::size_t begin = std::min(sample_count(elapsed), out.size());
        elapsed += notes[n].seconds;
        const std::size_t end = std::min(sample_count(elapsed), out.size());
        std::size_t length = end - begin;
        if (n + 1 < notes.size()) length = sample_count(notes[n].seconds * voice.sounding);
        render_square(out, begin, std::min(length, end - begin), notes[n].hz, voice);
    }
    return out;
}

}  // namespace pc::sound
