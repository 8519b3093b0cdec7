#pragma once
// houndcap as the shell puts it together: its edition and its handicapper.
#include "shell/deliverable.h"

namespace hound {

const shell::Deliverable& deliverable();

}  // namespace hound
