#pragma once
#include "shell/edition.h"

namespace harness {

// harncap's texts, screens and switches.
extern const shell::Edition kEdition;

}  // namespace harness
