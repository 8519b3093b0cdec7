#pragma once
// harncap as the shell puts it together: its edition and its handicapper.
#include "shell/deliverable.h"

namespace harness {

const shell::Deliverable& deliverable();

}  // namespace harness
