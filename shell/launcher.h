#pragma once
// main() of a deliverable: arguments, settings, the terminal, the screen driver, the run.
#include "shell/edition.h"
#include "shell/program.h"

namespace shell {

int run_deliverable(int argc, char** argv, const Edition& edition, Handicapper& handicapper);

}  // namespace shell
