#pragma once
// The back end users run: the emulated PC shown in a real terminal, described by terminfo.
#include <memory>
#include <string>

#include "pc/console.h"
#include "pc/devices.h"
#include "pc/settings.h"

namespace pc {

class Terminal : public Console {
  public:
    Terminal(const Settings& settings, std::string program_name, Devices devices = {});
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void close(bool keep_screen) override;

    std::optional<Key> poll_key() override;
    void wait_for_key(const Display& now) override;
    void wait_for_key_within(const Display& now, double seconds) override;
    void flush_keys() override;
    void present(const Display& now) override;
    void pause(const Display& now, double seconds) override;
    void sound(const Display& now, const std::vector<Note>& notes) override;
    void printer_write(std::string_view bytes) override;
    PrintOutcome printer_finish_job() override;
    bool printer_job_waits() const override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pc
