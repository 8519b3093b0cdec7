#pragma once
// The PC speaker on Windows' sound card, through the waveform audio API (waveOut), which every
// Windows since 3.1 has and which needs no library beyond Windows' own.
#include <memory>
#include <string>
#include <vector>

#include "pc/devices.h"
#include "pc/settings.h"

namespace pc::sound {

class WaveOutSpeaker final : public Speaker {
  public:
    // An open device keeps the sound card awake, so it is closed after this much silence and
    // opened again at the next sound.
    static constexpr double kIdleCloseSeconds = 2.0;

    WaveOutSpeaker();
    ~WaveOutSpeaker() override;
    WaveOutSpeaker(const WaveOutSpeaker&) = delete;
    WaveOutSpeaker& operator=(const WaveOutSpeaker&) = delete;

    // Opens the device if it is not open; without one the notes are not heard, and the seconds
    // returned (less any time spent looking for a device) keep their time all the same.
    double start(const std::vector<Note>& notes) override;
    void finish() override;

    // Unopened until the first sound; Open while sound works (the device itself may be resting
    // closed); Failed once there is no device, for the rest of the run.
    enum class State { Unopened, Open, Failed };
    State state() const;
    bool device_open() const;
    // Why there is no sound, once the state is Failed.
    std::string failure() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The speaker the console plays through: none when sound is off (muted, or time scaled to
// nothing), so that no device is ever opened.
std::unique_ptr<Speaker> speaker_for(const Settings& settings);

}  // namespace pc::sound
