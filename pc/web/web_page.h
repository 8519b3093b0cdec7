#pragma once
// The back end of the page: the PC's screen painted into the page's canvas, its keyboard fed
// by the page's key events and touch keys, its waits made with ASYNCIFY so that the programs'
// own code stays as it is. The page's script (web/page/screen.js) is the other half. A port on
// the console core (pc/console_core.h), which it is put together with.
#include <memory>
#include <string>

#include "pc/console_core.h"
#include "pc/pacer.h"
#include "pc/settings.h"

namespace pc {

class WebPage final : public ConsolePort {
  public:
    WebPage();
    ~WebPage() override;
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    void show(const Display& d) override;
    void wait(std::optional<double> seconds) override;
    void poll() override;
    void close(const Display* keep) override;

  private:
    // A wait that falls this far behind (a hidden tab) starts the reckoning afresh.
    Pacer pacer_{std::chrono::milliseconds(250)};
    bool open_ = true;
};

// The page with its core: what a user runs the programs on.
std::unique_ptr<Console> open_web_page(const Settings& settings, Devices devices = {});

}  // namespace pc
