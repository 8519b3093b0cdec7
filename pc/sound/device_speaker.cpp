/*
 * Sleeps on the condition variable between checks and asks for the quiet time afresh after each
 * wake-up, so a spurious one closes nothing early.
 */
#include "pc/sound/device_speaker.h"

namespace pc::sound {

void close_when_idle(
    std::unique_lock<std::mutex>& lock, std::condition_variable& wake, const bool& stopping,
    const std::function<std::optional<std::chrono::steady_clock::time_point>()>& quiet_since,
    const std::function<void()>& close_device) {
    using Clock = std::chrono::steady_clock;
    while (!stopping) {
        const auto since = quiet_since();
        if (!since) {
            wake.wait(lock);
            continue;
        }
        const auto due =
            *since + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(DeviceSpeaker::kIdleCloseSeconds));
        if (Clock::now() >= due) {
            close_device();
            // From here quiet_since must return nothing, or the loop would spin without ever
            // releasing the lock.
            continue;
        }
        wake.wait_until(lock, due);
    }
}

}  // namespace pc::sound
