// The speaker on Windows: no device before the first sound, the notes' time kept with or
// without one, and the device closed again after its silence.
#include "pc/sound/waveout_speaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using pc::sound::WaveOutSpeaker;
using Clock = std::chrono::steady_clock;

TEST(WaveOutSpeaker, KeepsTheNotesTimeAndClosesTheDeviceAfterItsSilence) {
    WaveOutSpeaker speaker;
    EXPECT_EQ(speaker.state(), WaveOutSpeaker::State::Unopened);
    EXPECT_FALSE(speaker.device_open());

    const std::vector<pc::Note> notes = {{440, 0.1}, {660, 0.1}};
    const auto asked = Clock::now();
    const double wait = speaker.start(notes);
    EXPECT_GE(wait, 0.0);
    EXPECT_LE(wait, 0.2 + 1e-9);
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    speaker.finish();
    // Heard or not, the sound takes its time and no more than a stalled device is allowed.
    const double took = std::chrono::duration<double>(Clock::now() - asked).count();
    EXPECT_LT(took, 1.5);

    if (speaker.state() == WaveOutSpeaker::State::Failed) {
        // No sound device here (a server, wine without one): silent, with a reason.
        EXPECT_FALSE(speaker.failure().empty());
        EXPECT_FALSE(speaker.device_open());
        return;
    }
    ASSERT_EQ(speaker.state(), WaveOutSpeaker::State::Open);
    const auto until =
        Clock::now() + std::chrono::duration<double>(WaveOutSpeaker::kIdleCloseSeconds + 3);
    while (speaker.device_open() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(speaker.device_open());
    EXPECT_EQ(speaker.state(), WaveOutSpeaker::State::Open);  // opened again at the next sound
}

}  // namespace
