#pragma once
// The real devices behind the terminal back end: the sound card that plays the speaker's tones
// and the print spooler that takes the printer's pages.
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/music.h"

namespace pc {

class Speaker {
  public:
    virtual ~Speaker() = default;
    // Starts playing the notes (lengths already scaled); returns the seconds until they have
    // been heard, which the caller waits for.
    virtual double start(const std::vector<Note>& notes) = 0;
    // Called after that wait: returns once what was queued has been played.
    virtual void finish() {}
};

// Where a printed job ended up, for the message bar. Paths are as the system names them.
struct PrintOutcome {
    PrintOutcome() = default;
    PrintOutcome(bool ok, std::string where, std::string why = {}, std::string why_file = {},
                 std::string where_why = {})
        : ok(ok),
          where(std::move(where)),
          why(std::move(why)),
          why_file(std::move(why_file)),
          where_why(std::move(where_why)) {}

    bool ok = true;           // the sheet is on the printer or in a file
    std::string where;        // "the printer", or the file that has the sheet; not ok: the
                              // last file tried, if any
    std::string why;          // why the sheet is not where it was asked to go
    std::string why_file;     // the file `why` is about; empty when it is the spooler's
    std::string where_why;    // not ok: why `where` could not take the sheet either
    bool no_printer = false;  // the spooler has no printer to print to; `why` says so
    // ok: the usual file was passed over for `where` (not the user's own, a link...): why
    std::string fallback_why;
    std::string fallback_file;
};

// What a crash (SIGSEGV, SIGABRT, ...) does while another program has a sheet: ends that
// program's process group and appends the sheet to a file already open for it. Plain data, for
// a signal handler to read; it must stay in place while armed.
struct CrashRescue {
    int group = -1;               // the spooler's process group
    int fd = -1;                  // a file open for appending
    const char* bytes = nullptr;  // the sheet
    size_t length = 0;
};

// While a finished job is handed on, the program still answers its signals: one of `fds`
// turns readable when one has come (or, with the keyboard protocol, a key that signals), and
// `answer` acts on it, which may end the program by throwing. `rescue` arms what a crash does
// (nullptr disarms it).
struct JobInterrupts {
    std::array<int, 2> fds = {-1, -1};
    std::function<void()> answer;
    std::function<void(const CrashRescue*)> rescue;
};

class PrinterSink {
  public:
    virtual ~PrinterSink() = default;
    virtual void write(std::string_view bytes) = 0;
    // The job is complete: hand it on.
    virtual PrintOutcome finish_job(const JobInterrupts& interrupts) = 0;
    // Whether finishing a job waits on another program, which can take seconds.
    virtual bool job_waits() const { return false; }
    // The file a job goes to where it cannot go where it was asked, from the next job on: one
    // for each kind of printout (the order sheets', the race cards'). Until set, the one the
    // printer was made with; empty for none.
    virtual void use_fallback(std::string path) { (void)path; }
};

struct Devices {
    std::unique_ptr<Speaker> speaker;      // none: silent, same timing
    std::unique_ptr<PrinterSink> printer;  // none: printed bytes are dropped
};

}  // namespace pc
