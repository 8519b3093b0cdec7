#pragma once
// A printer that appends each finished sheet to a file.
#include <string>
#include <string_view>

#include "pc/devices.h"

namespace pc {

class FilePrinter : public PrinterSink {
  public:
    explicit FilePrinter(std::string path) : path_(std::move(path)) {}

    void write(std::string_view bytes) override { job_.append(bytes); }
    // Appends the job; a new file is readable by its owner only, as a sheet may carry a card
    // number.
    PrintOutcome finish_job() override;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string job_;
};

// Appends text to the file; an empty string when it worked, otherwise the reason.
std::string append_to_file(const std::string& path, std::string_view text);

}  // namespace pc
