#include "pc/terminal/terminal.h"

#include <langinfo.h>
#include <locale.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include "pc/program_exit.h"
#include "pc/terminal/capabilities.h"
#include "pc/terminal/key_decoder.h"
#include "pc/terminal/renderer.h"
#include "pc/terminal/tty.h"

namespace pc {
namespace {

constexpr double kRetraceSeconds = 63.6e-6;

using Clock = std::chrono::steady_clock;

KeyDecoder::Millis now_ms() {
    return std::chrono::duration_cast<KeyDecoder::Millis>(Clock::now().time_since_epoch());
}

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Whether the user's character set is UTF-8, read without changing the program's locale
// (numbers must keep their decimal point).
bool utf8_locale() {
    if (locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t{})) {
        const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
        freelocale(loc);
        return utf8;
    }
    // A locale that is named but not installed: its name still tells the character set.
    std::string name = environment("LC_ALL");
    if (name.empty()) name = environment("LC_CTYPE");
    if (name.empty()) name = environment("LANG");
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

}  // namespace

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

    void start() {
        tty.emplace();
        const bool utf8 = utf8_locale();
        Capabilities caps =
            load_capabilities(environment("TERM"), tty->fd(), environment("COLORTERM"), utf8,
                              !environment("NO_COLOR").empty());
        decoder.emplace(KeyDecoder::Options{utf8, caps.keys});
        renderer.emplace(std::move(caps), name);
        signals.emplace();
        tty->raw();
        open = true;
        const Capabilities& c = renderer->capabilities();
        signals->on_crash(tty->fd(), *tty->saved_modes(),
                          c.sgr0 + c.default_cursor + c.show_cursor + c.leave_screen);
        auto [rows, cols] = tty->size();
        renderer->resize(rows, cols);
        tty->write_all(renderer->begin());
    }

    void stop(bool keep_screen) {
        if (!open) return;
        open = false;
        tty->write_all(renderer->end(keep_screen && have_last ? &last : nullptr));
        tty->restore();
        signals.reset();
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

    void read_input() {
        std::string bytes = tty->read_some();
        if (!bytes.empty()) take_keys(decoder->feed(bytes, now_ms()));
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
        tty->write_all(renderer->end(nullptr));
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
        if (have_last) tty->write_all(renderer->frame(last));
    }

    // Waits `seconds` (negative: until a key), watching for signals, and for input when
    // `for_input`; returns early once a key is there.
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
            const unsigned ready = wait_readable(fds, for_input ? 2 : 1, left);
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
    return impl_->devices.printer->finish_job(
        {impl_->signals->fd(), [this] { impl_->handle_signals(); }});
}

bool Terminal::printer_job_waits() const {
    return impl_->devices.printer && impl_->devices.printer->job_waits();
}

}  // namespace pc
