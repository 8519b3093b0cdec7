// A wait for a key that ends by itself once its time is up, as a screen that watches something
// besides the keyboard waits: on the headless PC the time passes on the virtual clock.
#include <gtest/gtest.h>

#include "pc/headless.h"
#include "pc/machine.h"

namespace {

TEST(TimedKeyWait, AKeyWaitingComesAtOnceElseTheTimePassesOrTheScriptGoesOn) {
    pc::Headless headless;
    pc::Machine pc(headless);
    headless.type("A");
    EXPECT_EQ(pc.wait_key_within(1)->ch, 'A');
    EXPECT_EQ(headless.clock(), 0);

    // Nothing typed: the test looks at the screen, lets a second pass, and the wait ends empty.
    int watched = 0;
    headless.on_timed_wait = [&](pc::Headless&, const pc::Display&, double seconds) {
        EXPECT_EQ(seconds, 1);
        return ++watched < 3;
    };
    EXPECT_EQ(pc.wait_key_within(1), std::nullopt);
    EXPECT_EQ(pc.wait_key_within(1), std::nullopt);
    EXPECT_EQ(headless.clock(), 2);
    // Once the test has nothing more to change, the wait is an ordinary one: a key from the
    // script, or its end.
    headless.on_idle = [&](pc::Headless& h, const pc::Display&) {
        h.type("B");
        return true;
    };
    EXPECT_EQ(pc.wait_key_within(1)->ch, 'B');
    headless.on_idle = nullptr;
    EXPECT_THROW(pc.wait_key_within(1), pc::ScriptEnd);
    EXPECT_EQ(headless.clock(), 2);
}

}  // namespace
