#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace testing_support {

// A PulseAudio server of the caller's own, in `dir`, with one null sink named speaker: the
// tests record its monitor, the benchmarks measure a program that has a server to play to.
class PulseAudioServer {
  public:
    explicit PulseAudioServer(const std::string& dir)
        : env_({"HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, "TMPDIR=" + dir,
                "PULSE_RUNTIME_PATH=" + (dir + "/pulse"), "PULSE_STATE_PATH=" + (dir + "/state"),
                "PULSE_SERVER=unix:" + (dir + "/native"), "PATH=/usr/bin:/bin"}),
          server_({"pulseaudio", "-n", "--daemonize=no", "--system=false", "--disallow-exit",
                   "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                   "--log-target=stderr", "-L",
                   "module-native-protocol-unix auth-anonymous=1 socket=" + (dir + "/native"), "-L",
                   "module-null-sink sink_name=speaker rate=48000 channels=1"},
                  env_, dir + "/pulseaudio.log") {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (run_command({"pactl", "info"}, env_) == 0) {
                ready_ = true;
                break;
            }
            if (server_.wait(0.05) >= 0) break;  // it gave up
        }
    }
    bool ready() const { return ready_; }
    const std::vector<std::string>& env() const { return env_; }

  private:
    std::vector<std::string> env_;
    ChildProcess server_;
    bool ready_ = false;
};

}  // namespace testing_support
