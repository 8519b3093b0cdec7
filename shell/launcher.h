#pragma once
// main() of a deliverable: arguments, settings, the terminal, the screen driver, the run.
#include "shell/deliverable.h"

namespace shell {

int run_deliverable(int argc, char** argv, const Deliverable& deliverable);

}  // namespace shell
