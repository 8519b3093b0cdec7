#include "pc/printer/printer_setup.h"

#include "pc/printer/file_printer.h"
#include "pc/printer/system_spooler.h"

namespace pc {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

}  // namespace

std::string fallback_sheet_file(std::string_view program, std::string dir) {
    if (dir.empty()) return "";
    if (dir.size() > 1 && kSeparators.find(dir.back()) != std::string_view::npos) dir.pop_back();
    if (dir.size() == 1 && dir[0] == kSeparators[0]) dir.clear();
    return dir + kSeparators[0] + std::string(program) + "-order-sheets.txt";
}

std::unique_ptr<PrinterSink> make_printer(const Settings& settings, std::string_view program) {
    constexpr std::string_view kFile = "file:";
    const std::string fallback = fallback_sheet_file(program, settings.environment.home);
    if (std::string_view(settings.printer).substr(0, kFile.size()) == kFile)
        return std::make_unique<FilePrinter>(settings.printer.substr(kFile.size()), fallback);
    return system_spooler(settings, program, fallback);
}

}  // namespace pc
