#pragma once
#include "shell/edition.h"

namespace hound {

// houndcap's texts, screens and switches.
extern const shell::Edition kEdition;

}  // namespace hound
