#pragma once
// A printer that hands each finished sheet to the system's print spooler: `lp` with a fixed
// argument list and the sheet on its standard input, never through a shell. Where there is no
// spooler, or it refuses the job, the sheet is appended to a file instead, so nothing is lost.
// The spooler runs in a process group of its own, which is ended when it is given up on.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/devices.h"
#include "pc/printer/cups_destination.h"
#include "pc/printer/spooled_printer.h"

namespace pc {

struct SpoolerOptions {
    // The spooler's command line; it never carries anything the user typed.
    std::vector<std::string> command = {"lp", "-s"};
    double timeout_seconds = 30;  // a spooler that hangs is given up on
    // Asked when the spooler refuses a sheet: whether it has a printer at all, so that the
    // bar can say there is none rather than the spooler's words. Empty: not asked.
    std::function<Destinations(const JobInterrupts&)> destination = {};
};

class SpoolerPrinter : public SpooledPrinter {
  public:
    SpoolerPrinter(std::string fallback_path, SpoolerOptions options = {})
        : fallback_path_(std::move(fallback_path)), options_(std::move(options)) {}

    // A signal that ends the program while the spooler has the sheet ends the spooler too,
    // and the sheet is kept in the fallback file on the way out.
    PrintOutcome finish_job(const JobInterrupts& interrupts) override;

  private:
    std::string fallback_path_;
    SpoolerOptions options_;
};

// One run of a program found on PATH, in a process group of its own, with `input` on its
// standard input, standard output thrown away and standard error kept. At the timeout, or when
// `interrupts.answer` throws, the whole group is killed and the program reaped.
struct ProgramRun {
    int spawn_error = 0;  // errno when it could not be started
    bool timed_out = false;
    int wait_status = 0;  // as waitpid reports it
    std::string errors;   // the start of its standard error
};
// A crash meanwhile ends the group and appends `rescue.bytes` to `rescue.fd` when it is open.
ProgramRun run_with_input(const std::vector<std::string>& command, std::string_view input,
                          double timeout_seconds, const JobInterrupts& interrupts = {},
                          const CrashRescue& rescue = {});

}  // namespace pc
