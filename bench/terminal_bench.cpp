// The real binaries on a pseudo-terminal, as a user meets them: the time to the first frame,
// keystrokes answered, CPU used while waiting for a key, and the memory a session takes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/command_runs.h"
#include "support/program_files.h"
#include "support/program_kit.h"
#include "support/pty_terminal.h"
#include "support/pulse_server.h"
#include "support/scratch_main.h"
#include "support/text_files.h"

namespace bench {
namespace {

using testing_support::PtyTerminal;
using testing_support::VtScreen;
using Predicate = std::function<bool(const VtScreen&)>;
using Clock = PtyTerminal::Clock;

double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// An 80 x 25 pseudo-terminal whose program has exactly `env` as its environment.
PtyTerminal::Options exactly(std::vector<std::string> env, std::vector<std::string> args = {}) {
    return {.env = std::move(env), .args = std::move(args), .exact_env = true};
}

struct Binary {
    std::string name;
    std::string path;
};

// Every program of programs.txt, as built.
const std::vector<Binary>& binaries() {
    static const std::vector<Binary> all = [] {
        std::vector<Binary> out;
        for (const testing_support::ProgramFiles& p : testing_support::kProgramFiles)
            out.push_back({std::string(p.name), std::string(p.binary)});
        return out;
    }();
    return all;
}

// What every program's about screen asks for at its foot.
constexpr const char* kAboutPrompt = "any key to return to Main Menu";

std::vector<std::string> environment(const std::string& home,
                                     const std::vector<std::string>& settings) {
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "HOME=" + home,
                                    "PATH=/usr/bin:/bin"};
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

// UTF-8 `text` on the screen from (row, col), one cell per character.
Predicate text_at(int row, int col, std::string text) {
    int cells = 0;
    for (unsigned char c : text) cells += (c & 0xC0) != 0x80;
    return [=](const VtScreen& s) { return s.cells(row, col, cells) == text; };
}
Predicate anywhere(std::string text) {
    return [=](const VtScreen& s) { return s.text().find(text) != std::string::npos; };
}
Predicate cursor_at(int row, int col) {
    return [=](const VtScreen& s) { return s.cursor_row() == row && s.cursor_col() == col; };
}
Predicate both(Predicate a, Predicate b) {
    return [=](const VtScreen& s) { return a(s) && b(s); };
}

// The colour question fully drawn: its text, and the window's last corner.
const Predicate kQuestion =
    both(text_at(11, 23, "Do you have a color monitor? (Y/N)"), text_at(12, 59, "┘"));
const Predicate kMenu = text_at(12, 23, "4. Quit the Program");

// Something of a program drawn: a glyph, or a colour behind a blank.
bool drawn(const VtScreen& s) {
    for (int r = 1; r <= s.rows(); ++r)
        for (int c = 1; c <= s.cols(); ++c)
            if (s.glyph(r, c) != U' ' || s.bg(r, c) != -1) return true;
    return false;
}

// Plays a terminal that knows the keyboard protocol, as far as a benchmark needs: it answers
// the query for its flags before the device attributes, and notes the push and the pop.
struct ProtocolTerminal {
    bool pushed = false;
    std::string answer(std::string_view out, std::string replies) {
        if (out.find("\x1b[>1u") != std::string_view::npos) pushed = true;
        if (out.find("\x1b[<u") != std::string_view::npos) pushed = false;
        if (out.find("\x1b[?u") != std::string_view::npos) return "\x1b[?0u" + replies;
        return replies;
    }
};

// Keys typed, then what the screen shows once they have been dealt with.
struct Step {
    std::string keys;
    Predicate done;
};

bool play(benchmark::State& state, PtyTerminal& p, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        p.send(s.keys);
        if (!p.read_until(s.done)) {
            state.SkipWithError(("no answer to '" + s.keys + "'").c_str());
            return false;
        }
    }
    return true;
}

// ---- start-up -------------------------------------------------------------------------------

void startup(benchmark::State& state, const Binary& b, const std::string& home,
             std::vector<std::string> settings) {
    double first_byte = 0, bytes = 0;
    for (auto _ : state) {
        PtyTerminal p(b.path, exactly(environment(home, settings)));
        if (!p.read_until(kQuestion)) {
            state.SkipWithError("the colour question did not appear");
            break;
        }
        const auto drawn = Clock::now();
        state.SetIterationTime(seconds_between(p.started_at(), drawn));
        first_byte += seconds_between(p.started_at(), p.first_output_at()) * 1000;
        bytes += static_cast<double>(p.bytes_read());
    }
    if (state.iterations() > 0) {
        const double n = static_cast<double>(state.iterations());
        state.counters["first_byte_ms"] = first_byte / n;
        state.counters["bytes"] = bytes / n;
    }
}

// ---- keystrokes -----------------------------------------------------------------------------

struct PtyStroke {
    std::string key;
    Predicate answered;
    std::string restore;  // typed after the answer, not measured
    Predicate restored;
};

struct PtyKeyCase {
    const char* name;
    const Binary* binary;
    std::vector<Step> setup;
    std::vector<PtyStroke> strokes;
    int iterations;
    bool protocol = false;  // on a terminal that has the keyboard protocol pushed
};

void pty_keystroke(benchmark::State& state, const PtyKeyCase& c, const std::string& home) {
    auto terminal = std::make_shared<ProtocolTerminal>();
    auto options = exactly(environment(home, {"HANDICAP_TIME_SCALE=0"}));
    if (c.protocol)
        options.answer = [terminal](std::string_view out, std::string replies) {
            return terminal->answer(out, std::move(replies));
        };
    PtyTerminal p(c.binary->path, std::move(options));
    if (!play(state, p, c.setup)) return;
    if (c.protocol && !p.read_until([&](const VtScreen&) { return terminal->pushed; })) {
        state.SkipWithError("the keyboard protocol was not pushed");
        return;
    }
    p.read_until_quiet(0.05);
    double bytes = 0;
    size_t n = 0;
    for (auto _ : state) {
        const PtyStroke& s = c.strokes[n++ % c.strokes.size()];
        const size_t before = p.bytes_read();
        const auto sent = Clock::now();
        p.send(s.key);
        if (!p.read_until(s.answered, 5)) {
            state.SkipWithError(("no answer to '" + s.key + "'").c_str());
            break;
        }
        state.SetIterationTime(seconds_between(sent, Clock::now()));
        p.read_until_quiet(0.002);  // the rest of the frame, if the answer was read before its end
        bytes += static_cast<double>(p.bytes_read() - before);
        if (!s.restore.empty()) {
            p.send(s.restore);
            if (!p.read_until(s.restored, 5)) {
                state.SkipWithError(("no answer to '" + s.restore + "'").c_str());
                break;
            }
            p.read_until_quiet(0.002);
        }
    }
    if (state.iterations() > 0)
        state.counters["bytes/key"] = bytes / static_cast<double>(state.iterations());
}

std::vector<PtyKeyCase> pty_key_cases() {
    std::vector<PtyKeyCase> cases;
    for (const Binary& program : binaries()) {
        const Binary* b = &program;
        std::vector<PtyStroke> digits;
        for (char d = '0'; d <= '9'; ++d)
            digits.push_back(
                {std::string(1, d), text_at(2, 50, std::string(1, d)), "\x1b[D", cursor_at(2, 50)});
        const std::vector<Step> to_menu = {{"", kQuestion}, {"y", kMenu}};
        std::vector<Step> to_form = to_menu;
        to_form.push_back({"1", cursor_at(2, 50)});
        std::vector<Step> to_about = to_menu;
        to_about.push_back({"2", anywhere(kAboutPrompt)});
        const Predicate about = anywhere(kAboutPrompt);
        cases.push_back({"DigitInField", b, to_form, digits, 300});
        cases.push_back({"AboutScreen", b, to_menu, {{"2", about, " ", kMenu}}, 200});
        cases.push_back({"MenuRedraw", b, to_about, {{" ", kMenu, "2", about}}, 200});
        // Esc alone: the key decoder waits to tell it from the start of an escape sequence.
        cases.push_back({"EscKey", b, to_about, {{"\x1b", kMenu, "2", about}}, 20});
        // Where the terminal has the keyboard protocol, Esc is a sequence of its own.
        cases.push_back(
            {"EscKeyProtocol", b, to_about, {{"\x1b[27u", kMenu, "2", about}}, 200, true});
    }
    return cases;
}

// ---- the first frame, beside a shell's echo ---------------------------------------------------

// Exec to the first frame on the screen, as users run it, and beside it, in turns, exec to
// the first byte of `sh -c echo` on the same kind of pseudo-terminal.
void first_frame(benchmark::State& state, const Binary& b, const std::string& home) {
    std::vector<double> ours, first_bytes, shell;
    for (auto _ : state) {
        {
            PtyTerminal sh("/bin/sh", exactly(environment(home, {}), {"-c", "echo"}));
            if (!sh.read_until([&](const VtScreen&) { return sh.bytes_read() > 0; })) {
                state.SkipWithError("sh -c echo printed nothing");
                break;
            }
            shell.push_back(seconds_between(sh.started_at(), sh.first_output_at()) * 1000);
            sh.wait_exit(2);
        }
        PtyTerminal p(b.path, exactly(environment(home, {})));
        if (!p.read_until(drawn)) {
            state.SkipWithError("nothing was drawn");
            break;
        }
        ours.push_back(seconds_between(p.started_at(), p.last_output_at()) * 1000);
        first_bytes.push_back(seconds_between(p.started_at(), p.first_output_at()) * 1000);
        state.SetIterationTime(ours.back() / 1000);
    }
    state.counters["first_frame_ms"] = median(ours);
    state.counters["first_byte_ms"] = median(first_bytes);
    state.counters["sh_echo_ms"] = median(shell);
    if (median(shell) > 0) state.counters["ratio"] = median(ours) / median(shell);
}

// ---- memory at the menu, beside dialog ------------------------------------------------------

// `dialog --inputbox` waiting for its text on the same kind of terminal, to stand beside a
// program; nothing where it drew nothing, which the state is told.
constexpr const char* kDialog = "/usr/bin/dialog";
std::unique_ptr<PtyTerminal> dialog_beside(benchmark::State& state, const std::string& home) {
    auto d = std::make_unique<PtyTerminal>(
        kDialog, exactly(environment(home, {}), {"--inputbox", "Name of the horse", "8", "40"}));
    if (!d->read_until(anywhere("Name of the horse"))) {
        state.SkipWithError("dialog drew nothing");
        return nullptr;
    }
    d->read_until_quiet(0.1);
    return d;
}

// Resident and peak memory at the main menu, and of `dialog --inputbox` waiting for its text on
// the same kind of terminal.
void menu_memory(benchmark::State& state, const Binary& b, const std::string& home) {
    if (access(kDialog, X_OK) != 0) {
        state.SkipWithError("dialog is not installed (scripts/deps.sh installs it)");
        return;
    }
    for (auto _ : state) {
        PtyTerminal p(b.path, exactly(environment(home, {"HANDICAP_TIME_SCALE=0"})));
        if (!play(state, p, {{"", kQuestion}, {"y", kMenu}})) break;
        p.read_until_quiet(0.1);
        const auto d = dialog_beside(state, home);
        if (!d) break;
        state.SetIterationTime(seconds_between(p.started_at(), Clock::now()));
        state.counters["VmRSS_KiB"] = static_cast<double>(p.status_kib("VmRSS:"));
        state.counters["VmHWM_KiB"] = static_cast<double>(p.status_kib("VmHWM:"));
        state.counters["RssAnon_KiB"] = static_cast<double>(p.status_kib("RssAnon:"));
        state.counters["RssFile_KiB"] = static_cast<double>(p.status_kib("RssFile:"));
        state.counters["dialog_VmRSS_KiB"] = static_cast<double>(d->status_kib("VmRSS:"));
        state.counters["dialog_VmHWM_KiB"] = static_cast<double>(d->status_kib("VmHWM:"));
    }
}

// The same as users run it: the title and its tune, the colour question answered, the menu, and
// its memory 3 s after the last sound, when the speaker's process has ended. On this machine as
// it is (with a sound device or without), or with a PulseAudio server of the benchmark's own to
// play to (its null sink), as a desktop has one.
void menu_memory_as_users_run_it(benchmark::State& state, const Binary& b, const std::string& home,
                                 bool sound_server) {
    if (access(kDialog, X_OK) != 0) {
        state.SkipWithError("dialog is not installed (scripts/deps.sh installs it)");
        return;
    }
    std::unique_ptr<testing_support::PulseAudioServer> server;
    std::vector<std::string> settings;
    if (sound_server) {
        const std::string dir = home + "/pulse-" + b.name;
        std::filesystem::create_directories(dir);
        server = std::make_unique<testing_support::PulseAudioServer>(dir);
        if (!server->ready()) {
            state.SkipWithError("no PulseAudio server (Debian's pulseaudio, scripts/deps.sh)");
            return;
        }
        for (const std::string& v : server->env())
            if (!v.starts_with("HOME=") && !v.starts_with("PATH=")) settings.push_back(v);
    }
    std::vector<double> ours, anon, theirs;
    for (auto _ : state) {
        PtyTerminal p(b.path, exactly(environment(home, settings)));
        if (!p.read_until(kQuestion, 30)) {
            state.SkipWithError("the colour question did not appear");
            break;
        }
        p.send("y");
        if (!p.read_until(kMenu, 30)) {
            state.SkipWithError("the menu did not appear");
            break;
        }
        p.read_until_quiet(3.0);
        const auto d = dialog_beside(state, home);
        if (!d) break;
        state.SetIterationTime(seconds_between(p.started_at(), Clock::now()));
        ours.push_back(static_cast<double>(p.status_kib("VmRSS:")));
        anon.push_back(static_cast<double>(p.status_kib("RssAnon:")));
        theirs.push_back(static_cast<double>(d->status_kib("VmRSS:")));
    }
    // Medians: the pages of the files mapped vary from run to run by a tenth of a MiB.
    state.counters["VmRSS_KiB"] = median(ours);
    state.counters["RssAnon_KiB"] = median(anon);
    state.counters["dialog_VmRSS_KiB"] = median(theirs);
    if (median(theirs) > 0) state.counters["ratio"] = median(ours) / median(theirs);
}

// ---- idle CPU -------------------------------------------------------------------------------

constexpr double kIdleSeconds = 3;

void idle(benchmark::State& state, const Binary& b, const std::string& home,
          std::vector<Step> to_place) {
    for (auto _ : state) {
        PtyTerminal p(b.path, exactly(environment(home, {"HANDICAP_TIME_SCALE=0"})));
        if (!play(state, p, to_place)) break;
        p.read_until_quiet(0.1);
        const double cpu = p.cpu_seconds(), fine = p.cpu_seconds_fine();
        const long switches = p.context_switches();
        const size_t bytes = p.bytes_read();
        const auto from = Clock::now();
        p.settle(kIdleSeconds);
        const double span = seconds_between(from, Clock::now());
        state.SetIterationTime(span);
        const double per_10s = 10 / span;
        state.counters["cpu_s/10s"] = (p.cpu_seconds() - cpu) * per_10s;
        state.counters["cpu_ms/10s_fine"] = (p.cpu_seconds_fine() - fine) * 1000 * per_10s;
        state.counters["wakeups/10s"] =
            static_cast<double>(p.context_switches() - switches) * per_10s;
        state.counters["bytes_out"] = static_cast<double>(p.bytes_read() - bytes);
    }
}

// ---- a stalled terminal ---------------------------------------------------------------------

// From SIGTERM to the end of a program drawing into a terminal that takes nothing (an SSH
// connection stalled), its next entry screen after an animal rated; `held`: with a card whose
// folder has gone, so that the animal is held and said to be at the end.
void stalled_end(benchmark::State& state, const Binary& b, const std::string& home, bool held) {
    for (auto _ : state) {
        const std::string cards = home + "/stalled-cards";
        std::filesystem::create_directories(cards);
        std::vector<std::string> args = {"--no-title", "--colour"};
        if (held) args.insert(args.end(), {"--card", cards + "/card.csv"});
        PtyTerminal p(b.path, exactly(environment(home, {"HANDICAP_TIME_SCALE=0"}), args));
        if (!p.read_until(kMenu)) {
            state.SkipWithError("no menu");
            break;
        }
        std::filesystem::remove_all(cards);
        // The animal, as its program's kit types it; with a card, the confirmation is followed
        // by the track variant's field, left blank.
        const auto& rating = testing_support::kit_of(b.name).rating;
        std::vector<Step> typed = {{"1", cursor_at(2, 50)}};
        for (size_t i = 0; i < rating.size(); ++i) {
            const testing_support::KeyStep& step = rating[i];
            std::string keys(step.keys);
            if (held && i + 1 == rating.size()) keys += "\r";
            typed.push_back({keys, step.row ? text_at(step.row, step.col, std::string(step.text))
                                            : anywhere(std::string(step.text))});
        }
        if (!play(state, p, typed)) break;
        p.read_until_quiet(0.05);
        p.stop_output();
        const long before = p.bytes_read_by_program();
        p.send("Y");
        if (!p.read_until([&](const VtScreen&) { return p.bytes_read_by_program() > before; })) {
            state.SkipWithError("the key was not read");
            break;
        }
        const auto signalled = Clock::now();
        kill(p.pid(), SIGTERM);
        if (p.wait_exit(30) != 128 + SIGTERM) {
            state.SkipWithError("SIGTERM did not end the program");
            break;
        }
        state.SetIterationTime(seconds_between(signalled, Clock::now()));
        p.start_output();
        std::filesystem::remove(home + "/" + b.name + "-held-card-rows.csv");
    }
}

// ---- memory ---------------------------------------------------------------------------------

// Start-up, one animal rated, the about screen, the order form printed to a file, back to
// the menu.
std::vector<Step> whole_session(const Binary& b) {
    std::vector<Step> s = {{"", kQuestion}, {"y", kMenu}, {"1", cursor_at(2, 50)}};
    // The animal, as its program's kit types it.
    for (const testing_support::KeyStep& step : testing_support::kit_of(b.name).rating)
        s.push_back(
            {std::string(step.keys), step.row ? text_at(step.row, step.col, std::string(step.text))
                                              : anywhere(std::string(step.text))});
    s.push_back({"n", kMenu});
    s.push_back({"2", anywhere(kAboutPrompt)});
    s.push_back({" ", kMenu});
    s.push_back({"3", anywhere("Registration")});
    s.push_back({"\x1b", anywhere("Is this information correct? (Y/N)")});
    s.push_back({"y", anywhere("Print the registration form now? (Y/N)")});
    s.push_back({"y", anywhere("Prepare printer and strike any key to continue")});
    s.push_back({" ", both(kMenu, anywhere("The order sheet went to"))});
    return s;
}

void peak_memory(benchmark::State& state, const Binary& b, const std::string& home) {
    for (auto _ : state) {
        PtyTerminal p(
            b.path, exactly(environment(home, {"HANDICAP_TIME_SCALE=0",
                                               "HANDICAP_PRINTER=file:" + home + "/sheets.txt"})));
        if (!play(state, p, whole_session(b))) break;
        const long hwm = p.status_kib("VmHWM:"), rss = p.status_kib("VmRSS:");
        const long anon = p.status_kib("RssAnon:"), file = p.status_kib("RssFile:");
        p.send("4");
        const auto code = p.wait_exit(10);
        if (code != 0) {
            state.SkipWithError("the program did not end with the farewell");
            break;
        }
        state.SetIterationTime(seconds_between(p.started_at(), Clock::now()));
        state.counters["VmHWM_KiB"] = static_cast<double>(hwm);
        state.counters["VmRSS_KiB"] = static_cast<double>(rss);
        // Of what is resident at the end: the program's own memory, and the pages of its
        // binary and shared libraries.
        state.counters["RssAnon_KiB"] = static_cast<double>(anon);
        state.counters["RssFile_KiB"] = static_cast<double>(file);
    }
}

// Start-up is short enough for other work on the machine to shift its mean: the median of a
// few runs is the figure.
constexpr int kStartupRuns = 5;

void register_all(const std::string& home) {
    for (const Binary& program : binaries()) {
        const Binary* b = &program;
        const std::string n = b->name;
        benchmark::RegisterBenchmark(("Startup/" + n + "/paced").c_str(),
                                     [b, home](benchmark::State& s) { startup(s, *b, home, {}); })
            ->UseManualTime()
            ->Repetitions(kStartupRuns)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("Startup/" + n + "/time_scale_0").c_str(),
            [b, home](benchmark::State& s) { startup(s, *b, home, {"HANDICAP_TIME_SCALE=0"}); })
            ->UseManualTime()
            ->Repetitions(kStartupRuns)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    for (const Binary& program : binaries()) {
        const Binary* b = &program;
        const std::string n = b->name;
        benchmark::RegisterBenchmark(("FirstFrame/" + n + "/beside_sh_echo").c_str(),
                                     [b, home](benchmark::State& s) { first_frame(s, *b, home); })
            ->UseManualTime()
            ->Iterations(101)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("MenuMemory/" + n + "/beside_dialog").c_str(),
                                     [b, home](benchmark::State& s) { menu_memory(s, *b, home); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        for (bool server : {false, true})
            benchmark::RegisterBenchmark(
                ("MenuMemory/" + n + (server ? "/on_a_sound_server" : "/as_users_run_it")).c_str(),
                [b, home, server](benchmark::State& s) {
                    menu_memory_as_users_run_it(s, *b, home, server);
                })
                ->UseManualTime()
                ->Iterations(5)
                ->Unit(benchmark::kSecond);
    }
    for (const PtyKeyCase& c : pty_key_cases())
        benchmark::RegisterBenchmark(("TerminalKey/" + c.binary->name + "/" + c.name).c_str(),
                                     [c, home](benchmark::State& s) { pty_keystroke(s, c, home); })
            ->UseManualTime()
            ->Iterations(c.iterations)
            ->Unit(benchmark::kMicrosecond);
    for (const Binary& program : binaries()) {
        const Binary* b = &program;
        const std::string n = b->name;
        const std::vector<Step> to_menu = {{"", kQuestion}, {"y", kMenu}};
        benchmark::RegisterBenchmark(
            ("Idle/" + n + "/menu").c_str(),
            [b, home, to_menu](benchmark::State& s) { idle(s, *b, home, to_menu); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
        std::vector<Step> to_form = to_menu;
        to_form.push_back({"1", cursor_at(2, 50)});
        benchmark::RegisterBenchmark(
            ("Idle/" + n + "/entry_screen").c_str(),
            [b, home, to_form](benchmark::State& s) { idle(s, *b, home, to_form); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    for (const Binary& program : binaries())
        for (bool held : {false, true}) {
            const Binary* b = &program;
            benchmark::RegisterBenchmark(
                ("StalledTerminal/" + b->name + (held ? "/sigterm_with_a_row_held" : "/sigterm"))
                    .c_str(),
                [b, home, held](benchmark::State& s) { stalled_end(s, *b, home, held); })
                ->UseManualTime()
                ->Iterations(5)
                ->Unit(benchmark::kMillisecond);
        }
    for (const Binary& program : binaries()) {
        const Binary* b = &program;
        benchmark::RegisterBenchmark(("PeakMemory/" + b->name + "/session").c_str(),
                                     [b, home](benchmark::State& s) { peak_memory(s, *b, home); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    // The programs' home: where an order sheet would go, removed afterwards.
    return bench::scratch_main(argc, argv, "handicap-bench-", bench::register_all);
}
