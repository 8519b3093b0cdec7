#include "pc/web/web_page.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "pc/web/cells.h"
#include "pc/web/dom_keys.h"

// The page's half of the back end is Module.page (web/page/screen.js).

EM_JS(void, web_draw,
      (const uint32_t* cells, int border, int row, int col, int visible, int start, int end), {
          Module.page.draw(HEAPU32.subarray(cells >> 2, (cells >> 2) + 6000), border, row, col,
                           visible, start, end);
      });
EM_JS(int, web_take_key, (), { return Module.page.takeKey(); });
EM_JS(void, web_clear_keys, (), { Module.page.clearKeys(); });
EM_JS(void, web_closed, (int keep), { Module.page.closed(keep); });
// Resolves once a key is waiting; nothing runs meanwhile.
EM_ASYNC_JS(void, web_key_arrives, (), { await Module.page.keyArrives(); });
// The same, or once `ms` have passed.
EM_ASYNC_JS(void, web_key_arrives_within, (double ms), { await Module.page.keyArrivesWithin(ms); });

namespace pc {
namespace {

constexpr double kRetraceSeconds = 63.6e-6;
// Waits shorter than this are owed and made up with the next, as the page's timers cannot
// make them; a wait that falls this far behind (a hidden tab) starts the reckoning afresh.
constexpr double kLeastSleepMs = 4;
constexpr double kMostBehindMs = 250;

bool same_frame(const Display& a, const Display& b) {
    return a.cells == b.cells && a.border == b.border && a.enabled == b.enabled &&
           a.blink_enabled == b.blink_enabled && a.monochrome == b.monochrome &&
           a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col &&
           a.cursor_visible == b.cursor_visible && a.cursor_start == b.cursor_start &&
           a.cursor_end == b.cursor_end;
}

}  // namespace

struct WebPage::Impl {
    Settings settings;
    Devices devices;
    std::string name;
    Display last{};
    bool drawn = false;
    bool open = true;
    double due_ms = 0;  // when the waits so far end, in the page's clock

    void draw(const Display& d) {
        if (drawn && same_frame(d, last)) return;
        last = d;
        drawn = true;
        const PaintedScreen screen = paint(d);
        const auto cells = packed_cells(screen);
        static_assert(kRows * kColumns * kPackedWords == 6000, "the page reads 6000 words");
        web_draw(cells.data(), static_cast<int>(rgb_of(screen.border)), d.cursor_row, d.cursor_col,
                 d.cursor_visible, d.cursor_start, d.cursor_end);
    }

    // The program's time runs as the page's clock does: each wait ends where the waits before
    // it left off, so that many short ones (an animation's frames) add up as on the PC.
    void wait(double seconds) {
        const double now = emscripten_get_now();
        if (due_ms < now - kMostBehindMs) due_ms = now;
        due_ms += std::max(seconds, 0.0) * 1000;
        const double left = due_ms - now;
        if (left >= kLeastSleepMs) emscripten_sleep(static_cast<unsigned>(left));
    }
};

WebPage::WebPage(const Settings& settings, std::string program_name, Devices devices)
    : impl_(std::make_unique<Impl>()) {
    impl_->settings = settings;
    impl_->devices = std::move(devices);
    impl_->name = std::move(program_name);
    impl_->due_ms = emscripten_get_now();
}

WebPage::~WebPage() {
    close(false);
}

void WebPage::close(bool keep_screen) {
    if (!impl_->open) return;
    impl_->open = false;
    web_closed(keep_screen && impl_->drawn);
}

std::optional<Key> WebPage::poll_key() {
    const int k = web_take_key();
    if (k < 0) return std::nullopt;
    return unpacked(k);
}

void WebPage::wait_for_key(const Display& now) {
    impl_->draw(now);
    web_key_arrives();
    // The time spent waiting for a person is not owed to the next wait.
    impl_->due_ms = emscripten_get_now();
}

void WebPage::wait_for_key_within(const Display& now, double seconds) {
    impl_->draw(now);
    web_key_arrives_within(std::max(seconds, 0.0) * 1000);
    impl_->due_ms = emscripten_get_now();
}

void WebPage::flush_keys() {
    web_clear_keys();
}

void WebPage::present(const Display& now) {
    impl_->draw(now);
    impl_->wait(now.retraces * kRetraceSeconds * impl_->settings.time_scale);
}

void WebPage::pause(const Display& now, double seconds) {
    impl_->draw(now);
    impl_->wait(seconds * impl_->settings.time_scale);
}

void WebPage::sound(const Display& now, const std::vector<Note>& notes) {
    impl_->draw(now);
    const double scale = impl_->settings.time_scale;
    Speaker* speaker = impl_->settings.sound ? impl_->devices.speaker.get() : nullptr;
    if (!speaker || scale == 0) {
        impl_->wait(total_seconds(notes) * scale);
        return;
    }
    std::vector<Note> scaled = notes;
    for (auto& n : scaled) n.seconds *= scale;
    impl_->wait(speaker->start(scaled));
    speaker->finish();
}

void WebPage::printer_write(std::string_view bytes) {
    if (impl_->devices.printer) impl_->devices.printer->write(bytes);
}

PrintOutcome WebPage::printer_finish_job() {
    if (!impl_->devices.printer) return {false, "", "there is no printer"};
    return impl_->devices.printer->finish_job({});
}

}  // namespace pc

// The page's keys, as its script hands them over: the PC key packed, or -1 for none.
extern "C" EMSCRIPTEN_KEEPALIVE int handicap_dom_key(const char* code, const char* key, int mods) {
    pc::DomKey k{code,
                 key,
                 (mods & 1) != 0,
                 (mods & 2) != 0,
                 (mods & 4) != 0,
                 (mods & 8) != 0,
                 (mods & 16) != 0};
    auto pc_key = pc::key_from_dom(k);
    return pc_key ? pc::packed(*pc_key) : -1;
}
