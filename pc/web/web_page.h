#pragma once
// The back end of the page: the PC's screen painted into the page's canvas, its keyboard fed
// by the page's key events and touch keys, its waits made with ASYNCIFY so that the programs'
// own code stays as it is. The page's script (web/page/screen.js) is the other half.
#include <memory>
#include <string>

#include "pc/console.h"
#include "pc/devices.h"
#include "pc/settings.h"

namespace pc {

class WebPage : public Console {
  public:
    WebPage(const Settings& settings, std::string program_name, Devices devices = {});
    ~WebPage() override;
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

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

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pc
