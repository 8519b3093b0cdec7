#pragma once
// The speaker in a process of its own: SDL2 and the sound server's library are loaded there,
// never in the program, and go with that process when its device has rested closed after its
// silence. PulseAudio's library cannot be unloaded once loaded, and it and the libraries under
// it would otherwise stay in the program for the rest of the run: two thirds of its memory at
// the menu.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/devices.h"
#include "pc/sound/sdl_speaker.h"

namespace pc::sound {

class SpeakerProcess final : public Speaker {
  public:
    // app_name as SdlSpeaker's, which the process plays through; `outlet` says whether anything
    // could take the sound (none: always try), asked before a process is started.
    SpeakerProcess(std::string app_name, std::function<bool()> outlet = {});
    ~SpeakerProcess() override;
    SpeakerProcess(const SpeakerProcess&) = delete;
    SpeakerProcess& operator=(const SpeakerProcess&) = delete;

    double start(const std::vector<Note>& notes) override;
    void finish() override;

    // As SdlSpeaker's: Unopened until the first sound and again once the process has ended
    // after its silence, Open while it plays, Failed for the rest of the run once there is no
    // device. The device is open while the process is.
    SdlSpeaker::State state();
    bool device_open();
    std::string failure() const { return failure_; }

  private:
    bool spawn();
    // A request and its answer; false where the process has ended.
    bool ask(char kind, const std::vector<Note>& notes, double& seconds);
    void reap(bool wait);

    const std::string app_name_;
    const std::function<bool()> outlet_;
    pid_t child_ = -1;
    int socket_ = -1;
    bool failed_ = false;
    bool device_open_ = false;
    std::string failure_;
};

}  // namespace pc::sound
