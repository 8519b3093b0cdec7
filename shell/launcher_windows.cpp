// The launcher on Windows: the console, waveOut's sound, the Windows print spooler.
#include <windows.h>
// after windows.h, whose types they use
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pc/printer/printer_setup.h"
#include "pc/sound/waveout_speaker.h"
#include "pc/utf8.h"
#include "pc/windows/windows_console.h"
#include "shell/launcher.h"

namespace shell {
namespace {

std::string narrow(const wchar_t* text) {
    return pc::utf8_from_utf16(reinterpret_cast<const char16_t*>(text));
}

std::string variable(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return "";
    std::vector<wchar_t> value(size);
    if (GetEnvironmentVariableW(name, value.data(), size) == 0) return "";
    return narrow(value.data());
}

// USERPROFILE, or where it is not set the drive and path of the user's home; never the current
// folder, which would scatter sheets wherever the program was started.
std::string home_directory() {
    if (std::string home = variable(L"USERPROFILE"); !home.empty()) return home;
    const std::string drive = variable(L"HOMEDRIVE"), path = variable(L"HOMEPATH");
    return drive.empty() || path.empty() ? "" : drive + path;
}

bool is_console(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// The console's code page as the run found it, given back as it ends.
UINT& console_output_code_page() {
    static UINT page = 0;
    return page;
}

void give_back_code_page() {
    SetConsoleOutputCP(console_output_code_page());
}

// Ctrl-C where the console back end is not listening (--rate, --help) ends the program at once,
// without the C library's exit: the code page is given back first.
BOOL WINAPI give_back_code_page_on_control(DWORD) {
    give_back_code_page();
    return FALSE;
}

}  // namespace

void prepare_process() {}

std::vector<std::string> process_arguments(int, char**) {
    // What the programs read and write is bytes: line ends stay as they are (the output of
    // --rate ends its lines as on every other system) and Ctrl-Z in a file is no end.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Messages and cards are UTF-8, which a console shows as such only in its UTF-8 code page.
    if (is_console(STD_OUTPUT_HANDLE) || is_console(STD_ERROR_HANDLE)) {
        console_output_code_page() = GetConsoleOutputCP();
        if (console_output_code_page() != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
            std::atexit(give_back_code_page);
            SetConsoleCtrlHandler(give_back_code_page_on_control, TRUE);
        }
    }
    // The arguments as typed, which the C library's own would have in the ANSI code page.
    std::vector<std::string> out;
    int count = 0;
    if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) out.push_back(narrow(words[i]));
        LocalFree(words);
    }
    return out;
}

pc::Environment read_environment() {
    pc::Environment env;
    env.time_scale = variable(L"HANDICAP_TIME_SCALE");
    env.sound = variable(L"HANDICAP_SOUND");
    env.printer = variable(L"HANDICAP_PRINTER");
    env.term = variable(L"TERM");
    env.colorterm = variable(L"COLORTERM");
    env.no_color = variable(L"NO_COLOR");
    env.escdelay = variable(L"ESCDELAY");
    env.lc_all = variable(L"LC_ALL");
    env.lc_ctype = variable(L"LC_CTYPE");
    env.lang = variable(L"LANG");
    env.home = home_directory();
    return env;
}

pc::Devices make_devices(const pc::Settings& settings, std::string_view program) {
    pc::Devices devices;
    devices.printer = pc::make_printer(settings, program);
    devices.speaker = pc::sound::speaker_for(settings);
    return devices;
}

bool standard_error_takes_text() {
    return true;
}

std::unique_ptr<pc::Console> open_console(const pc::Settings& settings, std::string_view program,
                                          pc::Devices devices) {
    return pc::open_windows_console(settings, std::string(program), std::move(devices));
}

}  // namespace shell
