#pragma once
// The printer a real run prints on, chosen from the settings.
#include <memory>
#include <string>
#include <string_view>

#include "pc/devices.h"
#include "pc/settings.h"

namespace pc {

// HANDICAP_PRINTER=file:PATH appends to PATH; otherwise the print spooler, with a file in the
// user's home directory for when there is none or it refuses the job.
std::unique_ptr<PrinterSink> make_printer(const Settings& settings, std::string_view program);

std::string fallback_sheet_file(std::string_view program);

}  // namespace pc
