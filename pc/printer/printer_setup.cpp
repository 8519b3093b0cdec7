/*
 * Picks the printer from the settings: text after "file:" is the path of a FilePrinter, anything
 * else goes to the system spooler, and both get the same fallback file.
 */
#include "pc/printer/printer_setup.h"

#include "pc/printer/file_printer.h"
#include "pc/printer/system_spooler.h"

namespace pc {

std::unique_ptr<PrinterSink> make_printer(const Settings& settings, std::string_view program) {
    constexpr std::string_view kFile = "file:";
    const std::string fallback = fallback_sheet_file(program, settings.environment.home);
    if (std::string_view(settings.printer).substr(0, kFile.size()) == kFile)
        return std::make_unique<FilePrinter>(settings.printer.substr(kFile.size()), fallback);
    return system_spooler(settings, program, fallback);
}

}  // namespace pc
