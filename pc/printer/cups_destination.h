#pragma once
// Whether the print spooler has a printer to print to when none is named: CUPS is asked
// through its library (Debian's libcups2, which lp itself uses), opened only when a sheet was
// refused, so that a run that prints, or never prints, never loads it. Its messages are
// translated, so what it says is never read: the answer is its status.
#include <memory>

#include "pc/devices.h"

namespace pc {

enum class Destinations {
    some,     // a default printer exists
    none,     // no printer is set up, or the scheduler that would have one cannot be reached
    unknown,  // CUPS cannot say (no library here, or it did not answer in time)
};

class CupsDestinations {
  public:
    CupsDestinations();
    ~CupsDestinations();
    CupsDestinations(const CupsDestinations&) = delete;
    CupsDestinations& operator=(const CupsDestinations&) = delete;

    // Asks for the default destination, for at most `seconds`; a signal that comes meanwhile
    // ends the wait and is then answered through `interrupts` (which may end the program).
    Destinations default_destination(const JobInterrupts& interrupts, double seconds);

  private:
    struct Library;
    // Loaded at the first question; the library itself stays loaded for the rest of the run,
    // as what it leaves behind (thread keys) cannot be unloaded safely.
    const Library* library();
    std::unique_ptr<Library> library_;
    bool tried_ = false;
};

}  // namespace pc
