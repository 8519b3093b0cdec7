#pragma once
// The PC speaker on the sound card, through SDL2's audio subsystem (PipeWire, PulseAudio, ALSA,
// or whatever SDL_AUDIODRIVER names).
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/devices.h"
#include "pc/settings.h"

namespace pc::sound {

class SdlSpeaker final : public Speaker {
  public:
    // app_name is what the system's mixer shows for the program's sound.
    explicit SdlSpeaker(std::string app_name);
    ~SdlSpeaker() override;
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

    // The device opens at the first call; without one the notes are not heard, and the
    // seconds returned are the same.
    double start(const std::vector<Note>& notes) override;
    void finish() override;

    enum class State { Unopened, Open, Failed };
    State state() const { return state_; }
    // Why there is no sound, once the device could not be opened or failed.
    const std::string& failure() const { return failure_; }

  private:
    void open();
    void close();
    void fail(std::string why);

    std::string app_name_;
    State state_ = State::Unopened;
    std::string failure_;
    uint32_t device_ = 0;
    double buffer_seconds_ = 0;  // one buffer of the device, the latency after its queue
    bool playing_ = false;
    int stalls_ = 0;  // sounds in a row the device did not play in time
    std::chrono::steady_clock::time_point deadline_{};
};

// The speaker the terminal plays through: none when sound is off (muted, or time scaled to
// nothing), so that no device is ever opened.
std::unique_ptr<Speaker> speaker_for(const Settings& settings, std::string app_name);

}  // namespace pc::sound
