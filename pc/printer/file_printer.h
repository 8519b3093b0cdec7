#pragma once
// A printer that appends each finished sheet to a file.
#include <string>
#include <string_view>

#include "pc/devices.h"
#include "pc/files/append_file.h"

namespace pc {

class FilePrinter : public PrinterSink {
  public:
    // The sheet goes to `fallback` when `path` cannot take it; empty for none.
    explicit FilePrinter(std::string path, std::string fallback = {})
        : path_(std::move(path)), fallback_(std::move(fallback)) {}

    void write(std::string_view bytes) override { job_.append(bytes); }
    PrintOutcome finish_job(const JobInterrupts& interrupts) override;
    void use_fallback(std::string path) override { fallback_ = std::move(path); }

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string fallback_;
    std::string job_;
};

// The sheet could not go where it was asked (`why`, about the file `why_file`, or the spooler
// when that is empty): it is appended to `fallback` instead, and the outcome says both. Only
// a file of the user's own is written to there; where the one there is not, a new one beside
// it. A lock another program holds is waited for as `wait` says.
PrintOutcome keep_in_fallback(const std::string& fallback, std::string_view sheet, std::string why,
                              std::string why_file = {}, const LockWait& wait = {});

}  // namespace pc
