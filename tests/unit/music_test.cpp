/*
 * Checks that music strings parse into the right pitches and durations, with octave and note
 * length holding until the next command changes them.
 */
#include "pc/music.h"

#include <gtest/gtest.h>

TEST(Music, TitleTuneIsThirteenNotesOf255Seconds) {
    auto notes = pc::parse_music("T200;L8;O2;G;O3;C;E;L4;G;L8;G;G;L8;E;E;E;C;E;C;L2;O2;G");
    ASSERT_EQ(notes.size(), 13u);
    const double G2 = 392.0, C3 = 523.25, E3 = 659.26, G3 = 783.99;
    const double want_hz[13] = {G2, C3, E3, G3, G3, G3, E3, E3, E3, C3, E3, C3, G2};
    // At T200 a quarter note lasts 60/200 = 0.3 s, so L8 gives 0.15 and L2 gives 0.6.
    const double want_s[13] = {.15, .15, .15, .3, .15, .15, .15, .15, .15, .15, .15, .15, .6};
    for (int i = 0; i < 13; ++i) {
        EXPECT_NEAR(notes[i].hz, want_hz[i], 0.5) << i;
        EXPECT_NEAR(notes[i].seconds, want_s[i], 1e-9) << i;
    }
    EXPECT_NEAR(pc::total_seconds(notes), 2.55, 1e-9);
}

TEST(Music, OctaveTwoHoldsA440AndUnknownCommandsAreSkipped) {
    auto notes = pc::parse_music("O2;A;X9;;L4;O3;A");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NEAR(notes[0].hz, 440.0, 1e-9);
    EXPECT_NEAR(notes[1].hz, 880.0, 1e-9);
    EXPECT_NEAR(notes[1].seconds, 0.5, 1e-9);  // default tempo 120
}
