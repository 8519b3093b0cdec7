#pragma once
// A printer that hands each finished sheet to Windows' print spooler: the default printer, as
// a RAW job of the bytes the PC sent its printer (code page 437, CR LF line ends, form feeds),
// which a printer's own text mode prints as the PC's printer did. Where there is no default
// printer, or the spooler refuses the job, the sheet is appended to a file instead, so nothing
// is lost.
#include <string>
#include <string_view>

#include "pc/devices.h"
#include "pc/printer/spooled_printer.h"

namespace pc {

class WindowsSpoolerPrinter : public SpooledPrinter {
  public:
    WindowsSpoolerPrinter(std::string document_name, std::string fallback_path)
        : document_(std::move(document_name)), fallback_path_(std::move(fallback_path)) {}

    // An ending of the program that comes as the job is handed on keeps the sheet in the
    // fallback file on the way out.
    PrintOutcome finish_job(const JobInterrupts& interrupts) override;

  private:
    std::string document_;
    std::string fallback_path_;
};

// The bytes of a RAW job: the PC's own, with any control code but CR, LF and form feed (which
// can only have come from outside text) as '?', so that nothing in a name can become a
// printer's command, and every line ended by CR LF.
std::string raw_printer_bytes(std::string_view printer_bytes);

}  // namespace pc
