// The speaker's samples: pitch, length, the tune and the shape of each sound.
#include "pc/sound/synthesiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "pc/music.h"
#include "support/audio_analysis.h"

namespace {

using pc::Note;
using pc::sound::kSampleRate;
using pc::sound::synthesise;
using testing_support::find_bursts;

constexpr double kTick = 1 / 18.2;
constexpr const char* kTitleTune = "T200;L8;O2;G;O3;C;E;L4;G;L8;G;G;L8;E;E;E;C;E;C;L2;O2;G";

TEST(Synthesiser, ToneLengthIsExactToTheSampleAndPitchWithinOnePercent) {
    for (double hz : {500.0, 800.0, 1200.0}) {
        for (int ticks : {1, 3, 5}) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, " << ticks << " ticks");
            auto s = synthesise({Note{hz, ticks * kTick}});
            EXPECT_EQ(s.size(), std::size_t(std::llround(ticks * kTick * kSampleRate)));
            auto bursts = find_bursts(s, kSampleRate);
            ASSERT_EQ(bursts.size(), 1u);
            // Only the fades at the ends are quieter than full sound.
            EXPECT_LE(bursts[0].begin, 96u);
            EXPECT_GE(bursts[0].end, s.size() - 96);
            EXPECT_NEAR(bursts[0].hz, hz, hz * 0.01);
        }
    }
}

TEST(Synthesiser, SoundStartsAndEndsWithoutAClickAndAtAModerateLevel) {
    auto s = synthesise({Note{1200, 3 * kTick}});
    int peak = 0, steepest = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        peak = std::max(peak, std::abs(int(s[i])));
        if (i) steepest = std::max(steepest, std::abs(int(s[i]) - int(s[i - 1])));
    }
    EXPECT_GT(peak, 32767 / 8);
    EXPECT_LT(peak, 32767 / 2);
    // A bare square wave jumps by twice its peak in one sample; a softened edge is spread
    // over more than one.
    EXPECT_LE(steepest, peak * 3 / 2);
    EXPECT_LT(std::abs(int(s.front())), peak / 50);
    EXPECT_LT(std::abs(int(s.back())), peak / 50);
}

TEST(Synthesiser, TitleTuneIsThirteenNotesOfTheRightPitchesAndLengths) {
    const auto notes = pc::parse_music(kTitleTune);
    auto s = synthesise(notes);
    EXPECT_EQ(s.size(), std::size_t(std::llround(2.55 * kSampleRate)));

    // Pitch and length (to the next note's start) of each note.
    struct Expected {
        double lo, hi, seconds;
    };
    constexpr Expected G2{392, 396, 0.15}, C3{523, 528, 0.15}, E3{659, 660, 0.15},
        G3{784, 792, 0.15}, G3q{784, 792, 0.3}, G2h{392, 396, 0.6};
    const Expected want[] = {G2, C3, E3, G3q, G3, G3, E3, E3, E3, C3, E3, C3, G2h};

    auto bursts = find_bursts(s, kSampleRate);
    ASSERT_EQ(bursts.size(), 13u);
    std::size_t onset = 0;
    for (std::size_t i = 0; i < 13; ++i) {
        SCOPED_TRACE(testing::Message() << "note " << i + 1);
        // Equal temperament puts G an hair below 784 Hz.
        EXPECT_GE(bursts[i].hz, want[i].lo * 0.995);
        EXPECT_LE(bursts[i].hz, want[i].hi * 1.005);
        const double length = want[i].seconds * kSampleRate;
        EXPECT_NEAR(double(bursts[i].begin), double(onset), 100);
        // Between notes a short silence, so the repeated ones are heard apart; the last one
        // sounds to the end.
        const double sounding = i < 12 ? length * 7 / 8 : length;
        EXPECT_NEAR(double(bursts[i].length()), sounding, 200);
        if (i < 12) {
            EXPECT_GT(double(bursts[i + 1].begin - bursts[i].end), length / 16);
        }
        onset += std::size_t(std::llround(length));
    }
    EXPECT_EQ(onset, s.size());
}

TEST(Synthesiser, RestsAreSilentAndKeepTheirTime) {
    auto s = synthesise({Note{500, 0.1}, Note{0, 0.1}, Note{500, 0.1}});
    ASSERT_EQ(s.size(), 14400u);
    auto bursts = find_bursts(s, kSampleRate);
    ASSERT_EQ(bursts.size(), 2u);
    EXPECT_GE(bursts[1].begin, 9600u - 100);
    EXPECT_TRUE(synthesise({}).empty());
    EXPECT_TRUE(synthesise({Note{500, 0}}).empty());
}

}  // namespace
