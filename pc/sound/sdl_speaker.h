#pragma once
// The PC speaker on the sound card, through SDL2's audio subsystem (PipeWire, PulseAudio, ALSA,
// or whatever SDL_AUDIODRIVER names).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pc/devices.h"
#include "pc/settings.h"
#include "pc/sound/device_speaker.h"
#include "pc/sound/sdl_library.h"

namespace pc::sound {

class SdlSpeaker final : public DeviceSpeaker {
  public:
    // app_name is what the system's mixer shows for the program's sound.
    explicit SdlSpeaker(std::string app_name);
    ~SdlSpeaker() override;

    // Opens the device if it is not open; without one the notes are not heard, and the seconds
    // returned (less any time spent looking for a device) keep their time all the same.
    double start(const std::vector<Note>& notes) override;
    void finish() override;

    Status status() const override;

  private:
    void start_audio();
    void open_device();
    void close_device();
    void fail(std::string why);

    const std::string app_name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread closer_;
    bool stopping_ = false;

    std::optional<SdlLibrary> sdl_;  // loaded at the first sound
    State state_ = State::Unopened;
    std::string failure_;
    uint32_t device_ = 0;
    double buffer_seconds_ = 0;  // one buffer of the device, the latency after its queue
    bool playing_ = false;
    int stalls_ = 0;  // sounds in a row the device did not play in time
    std::chrono::steady_clock::time_point deadline_{}, quiet_since_{};
};

// The speaker the terminal plays through: none when sound is off (muted, or time scaled to
// nothing), so that no device is ever opened; else an SdlSpeaker in a process of its own
// (speaker_process.h), started only where something could take the sound.
std::unique_ptr<Speaker> speaker_for(const Settings& settings, std::string app_name);

}  // namespace pc::sound
