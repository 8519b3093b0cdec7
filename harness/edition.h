#pragma once
#include "shell/edition.h"

namespace harness {

// harncap's texts, screens and switches.
extern const shell::Edition kEdition;

// The screen files of harness/screens/, compiled in (cmake/screens.cmake).
driver::ScreenTable screen_files();

}  // namespace harness
