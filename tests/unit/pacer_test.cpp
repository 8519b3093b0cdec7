// The Windows console's schedule of waits: many waits shorter than the system's timer tick
// take their own time on the whole.
#include "pc/pacer.h"

#include <gtest/gtest.h>

namespace {

using pc::Pacer;
using std::chrono::milliseconds;

TEST(Pacer, AWaitOversleptIsMadeUpByTheNextOnes) {
    Pacer pacer;
    const Pacer::Clock::time_point start{std::chrono::hours(1)};
    EXPECT_EQ(pacer.due(start, 0.001), start + milliseconds(1));
    // The timer woke the program 15 ms later: the next waits are due already, and end at once,
    // until the schedule has caught up.
    const auto late = start + milliseconds(16);
    EXPECT_LT(pacer.due(late, 0.001), late);
    for (int i = 0; i < 13; ++i) pacer.due(late, 0.001);
    EXPECT_EQ(pacer.due(late, 0.001), start + milliseconds(16));
    EXPECT_EQ(pacer.due(late, 0.001), start + milliseconds(17));
}

TEST(Pacer, AScheduleFarBehindOrAWaitForAKeyStartsAgainFromNow) {
    Pacer pacer;
    const Pacer::Clock::time_point start{std::chrono::hours(1)};
    pacer.due(start, 0.01);
    const auto much_later = start + milliseconds(500);
    EXPECT_EQ(pacer.due(much_later, 0.01), much_later + milliseconds(10));
    const auto after_key = much_later + milliseconds(30);
    pacer.restart(after_key);
    EXPECT_EQ(pacer.due(after_key, 0.02), after_key + milliseconds(20));
}

}  // namespace
