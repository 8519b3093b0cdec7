#include "pc/terminal/terminal.h"

#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <optional>

#include "pc/program_exit.h"
#include "pc/terminal/terminfo.h"
#include "pc/terminal/tty.h"
#include "pc/vt/key_decoder.h"
#include "pc/vt/renderer.h"

namespace pc {
namespace {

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
// A terminal that takes nothing for this long as it is given back (its connection stalled) is
// left as it is: the program ends all the same.
constexpr double kGiveBackSeconds = 0.2;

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

// What the terminal has answered of the keyboard protocol.
struct KeyboardProtocol {
    int answers_due = 0;     // device-attribute answers still to come
    bool decided = false;    // the first of them came
    bool supported = false;  // its flags came before it
    bool pushed = false;     // ours are on the terminal's stack
    bool confirmed = false;  // asked after the push, it says they are in force
};

// The port: the terminal taken over, its keys read and its screen written.
class Terminal final : public ConsolePort {
  public:
    Terminal(const Settings& settings, std::string program_name)
        : settings(settings), name(std::move(program_name)) {}
    // Given back however the run ends, and should open() throw.
    ~Terminal() override { close(nullptr); }

    void show(const Display& d) override { send(renderer->frame(d)); }

    const JobInterrupts& job_interrupts() override {
        // Signals are answered while the spooler has the sheet: an ending one ends the
        // program. With the keyboard protocol Ctrl-C comes as a key, so the terminal is read
        // too.
        interrupts.fds = {signals->fd(), keys_may_signal() ? tty->fd() : -1};
        interrupts.answer = [this] {
            handle_signals();
            if (keys_may_signal()) read_input();
        };
        interrupts.rescue = [this](const CrashRescue* rescue) { signals->on_crash_rescue(rescue); };
        return interrupts;
    }

    // Waits as `w` says, watching for signals, and for input when waiting for a key or when
    // keys may signal.
    void wait(const Wait& w) override {
        const bool for_input = w.for_key;
        const std::optional<double>& seconds = w.seconds;
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(std::max(seconds.value_or(0), 0.0)));
        if (!heard.empty()) handle_signals();
        for (;;) {
            if (for_input && !keys().empty()) return;
            double left = -1;
            if (seconds) {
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

    void poll() override {
        handle_signals();
        read_input();
        take_keys(decoder->expire(now_ms()));
    }

    // Takes the terminal over.
    void open() override {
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
        taken = true;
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
        send(out);
    }

    // Gives the terminal back, with `keep` on it. However the terminal fares (a connection
    // stalled, a hang-up), the program ends: what it has not taken of the frames is dropped
    // for the bytes that give it back.
    void close(const Display* keep) override {
        if (!taken) return;
        collect_answers();
        taken = false;
        const std::string back = pop_keyboard() + renderer->end(keep);
        bool given = tty->write_within(back, kGiveBackSeconds);
        if (!given) {
            tty->drop_output();
            given = tty->write_within(back, kGiveBackSeconds);
        }
        tty->restore(given);
        signals.reset();
    }

  private:
    Settings settings;
    std::string name;
    std::optional<Tty> tty;
    std::optional<SignalWatch> signals;
    std::optional<KeyDecoder> decoder;
    std::optional<Renderer> renderer;
    bool taken = false;  // between open() and close()
    KeyboardProtocol keyboard;
    // Signals that came while a write waited on the terminal, to be answered at the next wait.
    std::vector<int> heard;
    JobInterrupts interrupts;

    // Everything written to the terminal: while it takes nothing, signals are still heard,
    // and one that ends the program ends it there.
    void send(std::string_view bytes) {
        tty->write_all(bytes, signals->fd(), [this] { hear_while_writing(); });
    }

    void hear_while_writing() {
        for (int sig : signals->take()) {
            if (ends_run(sig)) end_by(sig);
            heard.push_back(sig);
        }
    }

    static bool ends_run(int sig) { return sig != SIGWINCH && sig != SIGTSTP && sig != SIGCONT; }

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
        send(out);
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

    void repaint() {
        if (const Display* d = shown()) send(renderer->frame(*d));
    }

    // ---- input and signals --------------------------------------------------------------

    void take_keys(const std::vector<Key>& ks) {
        // Keys typed while the screen cannot be seen would act blindly: they are dropped.
        if (renderer->too_small()) return;
        keys().insert(keys().end(), ks.begin(), ks.end());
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
        std::vector<int> arrived = std::move(heard);
        heard.clear();
        for (int sig : signals->take()) arrived.push_back(sig);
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
            repaint();
        }
    }

    // Returns the signals that came while stopped, less the SIGCONT that ended the stop. A
    // program that is its terminal's own session (xterm -e, ssh -t) cannot be stopped at all:
    // then no SIGCONT comes, and the next one is someone else's to act on.
    std::vector<int> suspend() {
        collect_answers();
        send(pop_keyboard() + renderer->end(nullptr));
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
        send(renderer->begin());
        if (keyboard.supported) push_keyboard();
        repaint();
    }

    // With the keyboard protocol the terminal sends Ctrl-C, Ctrl-\ and Ctrl-Z as keys: it is
    // read in every wait then, not only the waits for a key, so that they act at once.
    bool keys_may_signal() const { return keyboard.pushed; }
};

}  // namespace

std::unique_ptr<Console> open_terminal(const Settings& settings, std::string program_name,
                                       Devices devices) {
    return console_of<Terminal>(settings, std::move(devices), settings, std::move(program_name));
}

}  // namespace pc
