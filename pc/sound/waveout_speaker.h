#pragma once
// The PC speaker on Windows' sound card, through the waveform audio API (waveOut), which every
// Windows since 3.1 has and which needs no library beyond Windows' own.
#include <memory>
#include <string>
#include <vector>

#include "pc/devices.h"
#include "pc/settings.h"
#include "pc/sound/device_speaker.h"

namespace pc::sound {

class WaveOutSpeaker final : public DeviceSpeaker {
  public:
    WaveOutSpeaker();
    ~WaveOutSpeaker() override;

    // Opens the device if it is not open; without one the notes are not heard, and the seconds
    // returned (less any time spent looking for a device) keep their time all the same.
    double start(const std::vector<Note>& notes) override;
    void finish() override;

    Status status() const override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The speaker the console plays through: none when sound is off (muted, or time scaled to
// nothing), so that no device is ever opened.
std::unique_ptr<Speaker> speaker_for(const Settings& settings);

}  // namespace pc::sound
