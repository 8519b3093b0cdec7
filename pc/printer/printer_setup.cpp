#include "pc/printer/printer_setup.h"

#include <cstdlib>

#include "pc/printer/file_printer.h"
#include "pc/printer/spooler_printer.h"

namespace pc {

std::string fallback_sheet_file(std::string_view program) {
    const char* home = std::getenv("HOME");
    std::string dir = home && *home ? home : ".";
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/" + std::string(program) + "-order-sheets.txt";
}

std::unique_ptr<PrinterSink> make_printer(const Settings& settings, std::string_view program) {
    constexpr std::string_view kFile = "file:";
    if (std::string_view(settings.printer).substr(0, kFile.size()) == kFile)
        return std::make_unique<FilePrinter>(settings.printer.substr(kFile.size()));
    SpoolerOptions options;
    options.command = {"lp", "-s", "-t", std::string(program) + " order sheet"};
    return std::make_unique<SpoolerPrinter>(fallback_sheet_file(program), std::move(options));
}

}  // namespace pc
