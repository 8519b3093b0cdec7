#pragma once
// The resident screen driver: it watches the video BIOS character output for command texts
// "~x:s=NAME/" and draws the named screen file into video memory.
#include <map>
#include <string>

#include "driver/screen_file.h"
#include "pc/machine.h"

namespace driver {

class ScreenDriver {
  public:
    // Hooks itself on interrupt 10h of the machine, as a resident program does, until it is
    // destroyed; it draws the screen files on the shelf.
    ScreenDriver(pc::Machine& pc, ScreenShelf screens);
    ScreenDriver(const ScreenDriver&) = delete;
    ScreenDriver& operator=(const ScreenDriver&) = delete;

    int screens_drawn() const { return screens_drawn_; }

  private:
    bool on_video_bios(uint16_t ax);
    bool take(char c);  // true while c belongs to a command being received
    void run(char command, const std::string& name);
    void draw(const ScreenImage& image);

    pc::Machine& pc_;
    ScreenShelf screens_;
    enum class Expect { Tilde, Selector, Colon, Command, Equals, Name } expect_ = Expect::Tilde;
    char command_ = 0;
    std::string name_;
    std::map<std::string, ScreenImage> cache_;
    int screens_drawn_ = 0;
    pc::Machine::HookHold hook_;  // last: unhooked before anything it calls is gone
};

}  // namespace driver
