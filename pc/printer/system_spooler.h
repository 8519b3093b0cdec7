#pragma once
// The system's print spooler for a program's sheets, with the file in the home directory for
// what it cannot take: lp on POSIX systems, the default printer on Windows.
#include <memory>
#include <string>
#include <string_view>

#include "pc/devices.h"
#include "pc/settings.h"

namespace pc {

std::unique_ptr<PrinterSink> system_spooler(const Settings& settings, std::string_view program,
                                            std::string fallback);

}  // namespace pc
