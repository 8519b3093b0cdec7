#pragma once
// The real devices behind the terminal back end: the sound card that plays the speaker's tones
// and the print spooler that takes the printer's pages.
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

// Where a printed job ended up, for the message bar.
struct PrintOutcome {
    bool ok = true;
    std::string where;  // "the printer", a file name, ...
    std::string why;    // when not ok, or when the job went elsewhere than asked
};

class PrinterSink {
  public:
    virtual ~PrinterSink() = default;
    virtual void write(std::string_view bytes) = 0;
    // The job is complete: hand it on.
    virtual PrintOutcome finish_job() = 0;
};

struct Devices {
    std::unique_ptr<Speaker> speaker;      // none: silent, same timing
    std::unique_ptr<PrinterSink> printer;  // none: printed bytes are dropped
};

}  // namespace pc
