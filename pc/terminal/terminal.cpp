#include "pc/terminal/terminal.h"

#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>

#include "pc/program_exit.h"
#include "pc/terminal/terminfo.h"
#include "pc/terminal/tty.h"
#include "pc/vt/key_decoder.h"
#include "pc/vt/renderer.h"

namespace pc {
namespace {

constexpr double kRetraceSeconds = 63.6e-6;

// The keyboard protocol: its flags asked for with the primary device attributes behind, which
// every terminal answers, so one that answers only the second does not know the protocol.
// Where it does, "disambiguate escape codes" is pushed, and popped wherever the terminal is
// given back. The flags asked for again after the push say whether it took; the device
// attributes behind them mark where the keys sent the new way begin.
constexpr std::string_view kAskKeyboard = "\x1b[?u";
constexpr std::string_view kAskAttributes = "\x1b[c";
constexpr std::string_view kPushDisambiguate = "\x1b[>1u";
constexpr std::string_view kPopKeyboard = "\x1b[<u";
// Answers still due when the terminal is given back are waited for this long at most, so
// that they do not reach the shell; only a terminal that answers nothing makes it wait.
constexpr double kAnswerWaitSeconds = 0.1;

using Clock = std::chrono::steady_clock;

KeyDecoder::Millis now_ms() {
    return std::chrono::duration_cast<KeyDecoder::Millis>(Clock::now().time_since_epoch());
}

// Whether the user's character set is UTF-8, read without changing the program's locale
// (numbers must keep their decimal point). A name that gives its character set says it; only
// one that does not is looked up, as that reads the locale's files.
bool utf8_locale(const Environment& env) {
    std::string name = env.lc_all;
    if (name.empty()) name = env.lc_ctype;
    if (name.empty()) name = env.lang;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const bool named_utf8 =
        name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
    if (named_utf8 || name.find('.') != std::string::npos) return named_utf8;
    if (locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t{})) {
        const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
        freelocale(loc);
        return utf8;
    }
    return false;
}

}  // namespace

// What the terminal has answered of the keyboard protocol.
struct KeyboardProtocol {
    int answers_due = 0;     // device-attribute answers still to come
    bool decided = false;    // the first of them came
    bool supported = false;  // its flags came before it
    bool pushed = false;     // ours are on the terminal's stack
    bool confirmed = false;  // asked after the push, it says they are in force
};

struct Terminal::Impl {
    Settings settings;
    Devices devices;
    std::string name;
    std::optional<Tty> tty;
    std::optional<SignalWatch> signals;
    std::optional<KeyDecoder> decoder;
    std::optional<Renderer> renderer;
    std::deque<Key> keys;
    Display last{};
    bool have_last = false;
    bool open = false;
    KeyboardProtocol keyboard;

    void start() {
        tty.emplace();
        const Environment& env = settings.environment;
        const bool utf8 = utf8_locale(env);
        Capabilities caps =
            load_capabilities(env.term, tty->fd(), env.colorterm, utf8, !env.no_color.empty());
        decoder.emplace(
            KeyDecoder::Options{utf8, caps.keys, KeyDecoder::esc_wait_from(env.escdelay)});
        renderer.emplace(std::move(caps), name);
        signals.emplace();
        tty->raw();
        open = true;
        arm_crash();
        auto [rows, cols] = tty->size();
        renderer->resize(rows, cols);
        std::string out = renderer->begin();
        // Only a terminal that takes ECMA-48 control sequences is asked. The answers are read
        // with the first keys: nothing waits for them.
        if (renderer->capabilities().move.rfind("\x1b[", 0) == 0) {
            out += kAskKeyboard;
            out += kAskAttributes;
            keyboard.answers_due = 1;
        }
        tty->write_all(out);
    }

    void stop(bool keep_screen) {
        if (!open) return;
        collect_answers();
        open = false;
        tty->write_all(pop_keyboard() + renderer->end(keep_screen && have_last ? &last : nullptr));
        tty->restore();
        signals.reset();
    }

    // What a crash writes to give the terminal back.
    void arm_crash() {
        const Capabilities& c = renderer->capabilities();
        signals->on_crash(tty->fd(), *tty->saved_modes(),
                          std::string(keyboard.pushed ? kPopKeyboard : "") + c.sgr0 +
                              c.default_cursor + c.show_cursor + c.leave_screen);
    }

    // ---- the keyboard protocol ----------------------------------------------------------

    // Pushes our flags (again, after a stop from outside: a pop first keeps one entry of
    // ours, whatever ran meanwhile). Until the answers behind the push say that it took, keys
    // are told apart as without it, which reads the new ones just as well.
    void push_keyboard() {
        std::string out(keyboard.pushed ? kPopKeyboard : "");
        out += kPushDisambiguate;
        out += kAskKeyboard;
        out += kAskAttributes;
        keyboard.pushed = true;
        keyboard.confirmed = false;
        ++keyboard.answers_due;
        decoder->set_disambiguated(false);
        arm_crash();
        tty->write_all(out);
    }

    std::string pop_keyboard() {
        if (!keyboard.pushed) return {};
        keyboard.pushed = false;
        decoder->set_disambiguated(false);
        arm_crash();
        return std::string(kPopKeyboard);
    }

    void take_reports(bool may_push) {
        for (KeyDecoder::Report r : decoder->take_reports()) {
            if (r.kind == KeyDecoder::Report::KeyboardFlags) {
                if (keyboard.answers_due == 0) continue;
                if (keyboard.pushed) {
                    keyboard.confirmed = r.flags & 1;
                } else if (!keyboard.decided && !keyboard.supported) {
                    keyboard.supported = true;
                    if (may_push) push_keyboard();
                }
            } else if (keyboard.answers_due > 0) {
                keyboard.decided = true;
                if (--keyboard.answers_due == 0 && keyboard.pushed && keyboard.confirmed)
                    decoder->set_disambiguated(true);
            }
        }
    }

    // Reads the answers still on their way, for a short time at most; the keys among them
    // are dropped, as giving the terminal back drops type-ahead.
    void collect_answers() {
        const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(kAnswerWaitSeconds));
        while (keyboard.answers_due > 0 && !tty->hung_up()) {
            const double left = std::chrono::duration<double>(until - Clock::now()).count();
            const int fd = tty->fd();
            if (left <= 0 || !wait_readable(&fd, 1, left)) break;
            decoder->feed(tty->read_some(), now_ms());
            take_reports(false);
        }
        // A terminal that has not answered by now is not waited for again.
        keyboard.answers_due = 0;
        keyboard.decided = true;
    }

    void render(const Display& d) {
        last = d;
        have_last = true;
        tty->write_all(renderer->frame(d));
    }

    // ---- input and signals --------------------------------------------------------------

    void take_keys(const std::vector<Key>& ks) {
        // Keys typed while the screen cannot be seen would act blindly: they are dropped.
        if (renderer->too_small()) return;
        keys.insert(keys.end(), ks.begin(), ks.end());
    }

    // With the keyboard protocol the terminal sends Ctrl-C, Ctrl-\ and Ctrl-Z as keys, not as
    // the characters its line discipline turns into signals; they signal all the same, to
    // the whole foreground job as the line discipline would.
    std::vector<Key> without_signal_keys(const std::vector<Key>& ks) {
        const termios* modes = tty->saved_modes();
        constexpr std::pair<int, int> kSignalKeys[] = {
            {VINTR, SIGINT}, {VQUIT, SIGQUIT}, {VSUSP, SIGTSTP}};
        std::vector<Key> out;
        for (Key k : ks) {
            int sig = 0;
            for (auto [slot, s] : kSignalKeys)
                if (modes && !k.extended() && modes->c_cc[slot] != _POSIX_VDISABLE &&
                    k.ch == modes->c_cc[slot])
                    sig = s;
            if (sig == 0) {
                out.push_back(k);
            } else if (const pid_t job = tcgetpgrp(tty->fd()); job > 0) {
                kill(-job, sig);
            } else {
                raise(sig);
            }
        }
        return out;
    }

    void read_input() {
        std::string bytes = tty->read_some();
        if (!bytes.empty()) {
            std::vector<Key> ks = decoder->feed(bytes, now_ms());
            take_reports(true);
            take_keys(without_signal_keys(ks));
        }
        if (tty->hung_up()) end_by(SIGHUP);
    }

    [[noreturn]] void end_by(int sig) {
        // Ctrl-\ ends the program like the others, without the core dump of its default.
        throw ProgramExit{128 + sig, false, {}, SignalWatch::dumps_core(sig) ? 0 : sig};
    }

    void handle_signals() {
        bool resized = false;
        std::vector<int> arrived = signals->take();
        for (size_t i = 0; i < arrived.size(); ++i) {
            switch (arrived[i]) {
                case SIGWINCH:
                    resized = true;
                    break;
                case SIGTSTP:
                    for (int later : suspend()) arrived.push_back(later);
                    break;
                case SIGCONT:
                    resume();  // continued after someone else stopped us
                    break;
                default:
                    end_by(arrived[i]);
            }
        }
        // A drag of the window's edge sends many; one repaint for all of them.
        if (resized) {
            auto [rows, cols] = tty->size();
            renderer->resize(rows, cols);
            if (have_last) tty->write_all(renderer->frame(last));
        }
    }

    // Returns the signals that came while stopped, less the SIGCONT that ended the stop. A
    // program that is its terminal's own session (xterm -e, ssh -t) cannot be stopped at all:
    // then no SIGCONT comes, and the next one is someone else's to act on.
    std::vector<int> suspend() {
        collect_answers();
        tty->write_all(pop_keyboard() + renderer->end(nullptr));
        tty->restore();
        SignalWatch::stop_self();
        std::vector<int> later = signals->take();
        std::erase(later, SIGCONT);
        resume();
        return later;
    }

    void resume() {
        tty->raw();
        auto [rows, cols] = tty->size();
        renderer->resize(rows, cols);
        tty->write_all(renderer->begin());
        if (keyboard.supported) push_keyboard();
        if (have_last) tty->write_all(renderer->frame(last));
    }

    // With the keyboard protocol the terminal sends Ctrl-C, Ctrl-\ and Ctrl-Z as keys: it is
    // read in every wait then, not only the waits for a key, so that they act at once.
    bool keys_may_signal() const { return keyboard.pushed; }

    // Waits `seconds` (negative: until a key), watching for signals, and for input when
    // `for_input` or when keys may signal; returns early once a key is there when for input.
    void wait(double seconds, bool for_input) {
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(std::max(seconds, 0.0)));
        for (;;) {
            if (for_input && !keys.empty()) return;
            double left = -1;
            if (seconds >= 0) {
                left = std::chrono::duration<double>(deadline - Clock::now()).count();
                if (left <= 0) return;
            }
            std::optional<KeyDecoder::Millis> settle;
            if (for_input) settle = decoder->deadline();
            if (settle) {
                double s = std::max(0.0, (*settle - now_ms()).count() / 1000.0);
                left = left < 0 ? s : std::min(left, s);
            }
            const int fds[2] = {signals->fd(), tty->fd()};
            const bool watch_keys = for_input || keys_may_signal();
            const unsigned ready = wait_readable(fds, watch_keys ? 2 : 1, left);
            if (ready & 1) handle_signals();
            if (ready & 2) read_input();
            if (settle) take_keys(decoder->expire(now_ms()));
        }
    }

    void poll_now() {
        handle_signals();
        read_input();
        take_keys(decoder->expire(now_ms()));
    }
};

Terminal::Terminal(const Settings& settings, std::string program_name, Devices devices)
    : impl_(std::make_unique<Impl>()) {
    impl_->settings = settings;
    impl_->devices = std::move(devices);
    impl_->name = std::move(program_name);
    try {
        impl_->start();
    } catch (...) {
        impl_->stop(false);
        throw;
    }
}

Terminal::~Terminal() {
    impl_->stop(false);
}

void Terminal::close(bool keep_screen) {
    impl_->stop(keep_screen);
}

std::optional<Key> Terminal::poll_key() {
    if (impl_->keys.empty()) impl_->poll_now();
    if (impl_->keys.empty()) return std::nullopt;
    Key k = impl_->keys.front();
    impl_->keys.pop_front();
    return k;
}

void Terminal::wait_for_key(const Display& now) {
    impl_->render(now);
    impl_->wait(-1, true);
}

void Terminal::wait_for_key_within(const Display& now, double seconds) {
    impl_->render(now);
    impl_->wait(std::max(seconds, 0.0), true);
}

void Terminal::flush_keys() {
    impl_->poll_now();
    impl_->keys.clear();
}

void Terminal::present(const Display& now) {
    impl_->render(now);
    impl_->wait(now.retraces * kRetraceSeconds * impl_->settings.time_scale, false);
}

void Terminal::pause(const Display& now, double seconds) {
    impl_->render(now);
    impl_->wait(seconds * impl_->settings.time_scale, false);
}

void Terminal::sound(const Display& now, const std::vector<Note>& notes) {
    impl_->render(now);
    const double scale = impl_->settings.time_scale;
    Speaker* speaker = impl_->settings.sound ? impl_->devices.speaker.get() : nullptr;
    if (!speaker || scale == 0) {
        impl_->wait(total_seconds(notes) * scale, false);
        return;
    }
    std::vector<Note> scaled = notes;
    for (auto& n : scaled) n.seconds *= scale;
    impl_->wait(speaker->start(scaled), false);
    speaker->finish();
}

void Terminal::printer_write(std::string_view bytes) {
    if (impl_->devices.printer) impl_->devices.printer->write(bytes);
}

PrintOutcome Terminal::printer_finish_job() {
    if (!impl_->devices.printer) return {false, "", "there is no printer"};
    // Signals are answered while the spooler has the sheet: an ending one ends the program.
    // With the keyboard protocol Ctrl-C comes as a key, so the terminal is read too.
    Impl& t = *impl_;
    JobInterrupts interrupts;
    interrupts.fds = {t.signals->fd(), t.keys_may_signal() ? t.tty->fd() : -1};
    interrupts.answer = [&t] {
        t.handle_signals();
        if (t.keys_may_signal()) t.read_input();
    };
    interrupts.rescue = [&t](const CrashRescue* rescue) { t.signals->on_crash_rescue(rescue); };
    return t.devices.printer->finish_job(interrupts);
}

bool Terminal::printer_job_waits() const {
    return impl_->devices.printer && impl_->devices.printer->job_waits();
}

}  // namespace pc
