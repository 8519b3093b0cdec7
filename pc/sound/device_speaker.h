#pragma once
// A speaker on one of the system's sound devices, whichever interface plays it (SDL2, waveOut):
// the device is opened at the first sound and closed again after a silence, and what became of
// it can be asked.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "pc/devices.h"

namespace pc::sound {

class DeviceSpeaker : public Speaker {
  public:
    // An open device keeps the sound card awake (and a feeder thread busy), so it is closed
    // after this much silence and opened again at the next sound.
    static constexpr double kIdleCloseSeconds = 2.0;

    // Unopened until the first sound; Open while sound works (the device itself may be resting
    // closed); Failed once there is no device, for the rest of the run.
    enum class State { Unopened, Open, Failed };

    DeviceSpeaker() = default;
    DeviceSpeaker(const DeviceSpeaker&) = delete;
    DeviceSpeaker& operator=(const DeviceSpeaker&) = delete;

    // What became of the device, at one moment.
    struct Status {
        State state = State::Unopened;
        bool device_open = false;
        std::string failure;  // why there is no sound, once the state is Failed
    };
    virtual Status status() const = 0;

    State state() const { return status().state; }
    bool device_open() const { return status().device_open; }
    std::string failure() const { return status().failure; }
};

// What a speaker's closer thread does: with `lock` held on the speaker's mutex and until
// `stopping`, it closes the device once it has been quiet for kIdleCloseSeconds. `quiet_since`
// says since when, or nothing while no device is open or it plays; `wake` is notified when that
// changes.
void close_when_idle(
    std::unique_lock<std::mutex>& lock, std::condition_variable& wake, const bool& stopping,
    const std::function<std::optional<std::chrono::steady_clock::time_point>()>& quiet_since,
    const std::function<void()>& close_device);

}  // namespace pc::sound
