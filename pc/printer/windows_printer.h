#pragma once
// A printer that hands each finished sheet to Windows' print spooler: the default printer, as
// a RAW job of the bytes the PC sent its printer (code page 437, CR LF line ends, form feeds),
// which a printer's own text mode prints as the PC's printer did. Where there is no default
// printer, or the spooler refuses the job, the sheet is appended to a file instead, so nothing
// is lost.
#include <string>
#include <string_view>

#include "pc/devices.h"

namespace pc {

class WindowsSpoolerPrinter : public PrinterSink {
  public:
    WindowsSpoolerPrinter(std::string document_name, std::string fallback_path)
        : document_(std::move(document_name)), fallback_path_(std::move(fallback_path)) {}

    void write(std::string_view bytes) override { job_.append(bytes); }
    // An ending of the program that comes as the job is handed on keeps the sheet in the
    // fallback file on the way out.
    PrintOutcome finish_job(const JobInterrupts& interrupts) override;
    bool job_waits() const override { return true; }

  private:
    std::string document_;
    std::string fallback_path_;
    std::string job_;
};

// The bytes of a RAW job: the PC's own, with any control code but CR, LF and form feed (which
// can only have come from outside text) as '?', so that nothing in a name can become a
// printer's command, and every line ended by CR LF.
std::string raw_printer_bytes(std::string_view printer_bytes);

}  // namespace pc
