#include "pc/printer/printer_setup.h"

#include <vector>

#include "pc/printer/cups_destination.h"
#include "pc/printer/file_printer.h"
#include "pc/printer/spooler_printer.h"

namespace pc {
namespace {

// Long enough for a scheduler on this machine or the next, short enough to wait for.
constexpr double kDestinationSeconds = 5;

}  // namespace

std::string fallback_sheet_file(std::string_view program, std::string dir) {
    if (dir.empty()) return "";
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir == "/") dir.clear();
    return dir + "/" + std::string(program) + "-order-sheets.txt";
}

std::unique_ptr<PrinterSink> make_printer(const Settings& settings, std::string_view program) {
    constexpr std::string_view kFile = "file:";
    const std::string fallback = fallback_sheet_file(program, settings.environment.home);
    if (std::string_view(settings.printer).substr(0, kFile.size()) == kFile)
        return std::make_unique<FilePrinter>(settings.printer.substr(kFile.size()), fallback);
    SpoolerOptions options;
    options.command = {"lp", "-s", "-t", std::string(program) + " order sheet"};
    // Where the user names a queue, the spooler's own words say what is wrong with it.
    if (settings.environment.print_queue.empty()) {
        auto cups = std::make_shared<CupsDestinations>();
        options.destination = [cups](const JobInterrupts& interrupts) {
            return cups->default_destination(interrupts, kDestinationSeconds);
        };
    }
    return std::make_unique<SpoolerPrinter>(fallback, std::move(options));
}

}  // namespace pc
