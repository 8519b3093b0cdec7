#pragma once
// The speaker in a process of its own: SDL2 and the sound server's library are loaded there,
// never in the program, and go with that process when its device has rested closed after its
// silence. PulseAudio's library cannot be unloaded once loaded, and it and the libraries under
// it would otherwise stay in the program for the rest of the run: two thirds of its memory at
// the menu.
#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
    // Lets go of a process that has ended; with `wait`, ends it first.
    void reap(bool wait);

    // The process is reaped by a thread of its own the moment it ends, after its silence or
    // for any other reason, so that it never stays a zombie while the program waits for a key.
    struct Watch {
        std::mutex mutex;
        std::condition_variable ended_now;
        bool ended = false;  // it has ended; its number is about to be let go
        std::thread waiter;
    };
    bool watch(pid_t pid);
    bool ended();

    const std::string app_name_;
    const std::function<bool()> outlet_;
    pid_t child_ = -1;
    std::unique_ptr<Watch> watch_;
    int socket_ = -1;
    bool failed_ = false;
    bool device_open_ = false;
    std::string failure_;
};

}  // namespace pc::sound
