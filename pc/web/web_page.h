#pragma once
// The back end of the page: the PC's screen painted into the page's canvas, its keyboard fed
// by the page's key events and touch keys, its waits made with ASYNCIFY so that the programs'
// own code stays as it is. The page's script (web/page/screen.js) is the other half. A port on
// the console core (pc/console_core.h).
#include <memory>

#include "pc/console_core.h"
#include "pc/settings.h"

namespace pc {

// The page's screen and keys, with their core: what a user runs the programs on.
std::unique_ptr<Console> open_web_page(const Settings& settings, Devices devices = {});

}  // namespace pc
