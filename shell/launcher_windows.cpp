// The launcher on Windows: the console, waveOut's sound, the Windows print spooler.
#include <windows.h>
// after windows.h, whose types they use
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdlib>
#include <exception>
#include <vector>

#include "pc/printer/printer_setup.h"
#include "pc/sound/waveout_speaker.h"
#include "pc/utf8.h"
#include "pc/windows/windows_console.h"
#include "shell/launcher.h"

// What std::terminate does where an exception escapes everything (the programs catch every one
// in main, which reports it with exit status 70): the C++ library's own handler names the
// exception's type through a demangler, 45 KB of every program for a line no user can act on.
// This one says what happened, in the same place, and ends the program as that one does.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    static constexpr char kText[] = "internal error: an exception that nothing caught\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kText, sizeof kText - 1, &written, nullptr);
    std::abort();
}
}  // namespace __gnu_cxx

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

// Standard output and error as text on the console, for the whole of the run: a process has
// one pair of them.
pc::ConsoleStreams& console_streams() {
    static pc::ConsoleStreams streams;
    return streams;
}

}  // namespace

void prepare_process() {}

std::vector<std::string> process_arguments(int, char**) {
    // What the programs read and write is bytes: line ends stay as they are (the output of
    // --rate ends its lines as on every other system) and Ctrl-Z in a file is no end.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Messages and cards are UTF-8: on the console they go as its own text, whatever its code
    // page, and elsewhere as the bytes they are.
    console_streams();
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
    return pc::open_windows_console(settings, std::string(program), std::move(devices),
                                    &console_streams());
}

}  // namespace shell
