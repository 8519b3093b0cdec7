#pragma once
// A printer that appends each finished sheet to a file, and the one way any sheet is added to
// a file.
#include <string>
#include <string_view>

#include "pc/devices.h"

namespace pc {

class FilePrinter : public PrinterSink {
  public:
    // The sheet goes to `fallback` when `path` cannot take it; empty for none.
    explicit FilePrinter(std::string path, std::string fallback = {})
        : path_(std::move(path)), fallback_(std::move(fallback)) {}

    void write(std::string_view bytes) override { job_.append(bytes); }
    PrintOutcome finish_job(const JobInterrupts& interrupts) override;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string fallback_;
    std::string job_;
};

// Appends the whole text to a regular file or nothing of it: on any failure the file is cut
// back to its size before, and success means the text is on disk. Anything but a regular
// file is refused without being opened, and nothing here waits on another program. A new
// file is readable by its owner only, as a sheet may carry a card number. Returns an empty
// string when it worked, otherwise the reason.
std::string append_to_file(const std::string& path, std::string_view text);

// The same for a regular file already open for appending (O_APPEND): locked while the text
// goes in, so that another program appending never interleaves with it or is cut back.
std::string append_whole(int fd, std::string_view text);

// The sheet could not go where it was asked (`why`, about the file `why_file`, or the spooler
// when that is empty): it is appended to `fallback` instead, and the outcome says both.
PrintOutcome keep_in_fallback(const std::string& fallback, std::string_view sheet, std::string why,
                              std::string why_file = {});

}  // namespace pc
