#pragma once
#include "shell/edition.h"

namespace hound {

// houndcap's texts, screens and switches.
extern const shell::Edition kEdition;

// The screen files of hound/screens/, compiled in (cmake/screens.cmake).
driver::ScreenTable screen_files();

}  // namespace hound
