#pragma once
// The printer a real run prints on, chosen from the settings.
#include <memory>
#include <string>
#include <string_view>

#include "pc/devices.h"
#include "pc/settings.h"

namespace pc {

// HANDICAP_PRINTER=file:PATH appends to PATH; otherwise the print spooler. Either way a file
// in the user's home directory takes the sheet when they cannot.
std::unique_ptr<PrinterSink> make_printer(const Settings& settings, std::string_view program);

// fallback_sheet_file (pc/settings.h) names that file.

}  // namespace pc
