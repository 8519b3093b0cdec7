#pragma once
// The one place a whole program is put together: the PC on a back end, the resident screen
// driver on its video BIOS, and the program with the deliverable's parts. The launcher, the
// tests, the benchmarks and the fuzz targets all start programs through it.
#include "driver/screen_driver.h"
#include "pc/backend.h"
#include "pc/machine.h"
#include "shell/deliverable.h"
#include "shell/program.h"

namespace shell {

class Assembly {
  public:
    Assembly(pc::Backend& backend, const Deliverable& deliverable, StartChoice start = {})
        : machine(backend),
          screen_driver(machine, screens_of(deliverable.edition)),
          program(machine, deliverable, start) {}
    Assembly(const Assembly&) = delete;
    Assembly& operator=(const Assembly&) = delete;

    pc::Machine machine;
    driver::ScreenDriver screen_driver;
    Program program;
};

}  // namespace shell
