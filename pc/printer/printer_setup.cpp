#include "pc/printer/printer_setup.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "pc/printer/file_printer.h"
#include "pc/printer/spooler_printer.h"

namespace pc {
namespace {

// HOME, or where it is not set the user database's word for it; never the current directory,
// which would scatter sheets wherever the program was started.
std::string home_directory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 4096);
    passwd entry{}, *found = nullptr;
    while (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == ERANGE &&
           buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (found && found->pw_dir && *found->pw_dir) return found->pw_dir;
    return "";
}

}  // namespace

std::string fallback_sheet_file(std::string_view program) {
    std::string dir = home_directory();
    if (dir.empty()) return "";
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir == "/") dir.clear();
    return dir + "/" + std::string(program) + "-order-sheets.txt";
}

std::unique_ptr<PrinterSink> make_printer(const Settings& settings, std::string_view program) {
    constexpr std::string_view kFile = "file:";
    if (std::string_view(settings.printer).substr(0, kFile.size()) == kFile)
        return std::make_unique<FilePrinter>(settings.printer.substr(kFile.size()),
                                             fallback_sheet_file(program));
    SpoolerOptions options;
    options.command = {"lp", "-s", "-t", std::string(program) + " order sheet"};
    return std::make_unique<SpoolerPrinter>(fallback_sheet_file(program), std::move(options));
}

}  // namespace pc
