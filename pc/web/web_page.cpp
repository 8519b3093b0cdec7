#include "pc/web/web_page.h"

#include <emscripten.h>

#include "pc/pacer.h"
#include "pc/web/cells.h"
#include "pc/web/dom_keys.h"

// The page's half of the back end is Module.page (web/page/screen.js).

EM_JS(void, web_draw,
      (const uint32_t* cells, int border, int row, int col, int visible, int start, int end), {
          Module.page.draw(HEAPU32.subarray(cells >> 2, (cells >> 2) + 6000), border, row, col,
                           visible, start, end);
      });
EM_JS(int, web_take_key, (), { return Module.page.takeKey(); });
EM_JS(void, web_closed, (int keep), { Module.page.closed(keep); });
// Resolves once a key is waiting; nothing runs meanwhile.
EM_ASYNC_JS(void, web_key_arrives, (), { await Module.page.keyArrives(); });
// The same, or once `ms` have passed.
EM_ASYNC_JS(void, web_key_arrives_within, (double ms), { await Module.page.keyArrivesWithin(ms); });

namespace pc {
namespace {

// The page's own clock, in milliseconds.
struct PageClock {
    using rep = double;
    using period = std::milli;
    using duration = std::chrono::duration<rep, period>;
    using time_point = std::chrono::time_point<PageClock>;
    static time_point now() { return time_point(duration(emscripten_get_now())); }
};
using PagePacer = BasicPacer<PageClock>;

// Waits shorter than this are owed and made up with the next, as the page's timers cannot
// make them.
constexpr PageClock::duration kLeastSleep{4};

// The port: the page's canvas and its keys.
class WebPage final : public ConsolePort {
  public:
    WebPage() { pacer_.restart(PageClock::now()); }
    ~WebPage() override { close(nullptr); }
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    void show(const Display& d) override {
        const PaintedScreen screen = paint(d);
        const auto cells = packed_cells(screen);
        static_assert(kRows * kColumns * kPackedWords == 6000, "the page reads 6000 words");
        web_draw(cells.data(), static_cast<int>(rgb_of(screen.border)), d.cursor_row, d.cursor_col,
                 d.cursor_visible, d.cursor_start, d.cursor_end);
    }

    void poll() override {
        for (int k; (k = web_take_key()) >= 0;) keys().push_back(unpacked(k));
    }

    // The program's time runs as the page's clock does: each wait ends where the waits before
    // it left off, so that many short ones (an animation's frames) add up as on the PC.
    void wait(const Wait& w) override {
        const auto now = PageClock::now();
        if (w.for_key) {
            poll();
            if (!w.seconds) {
                for (; keys().empty(); poll()) web_key_arrives();
            } else if (keys().empty()) {
                web_key_arrives_within(*w.seconds * 1000);
                poll();
            }
            // The time spent waiting for a person is not owed to the next wait.
            pacer_.restart(PageClock::now());
            return;
        }
        const auto left = pacer_.due(now, *w.seconds) - now;
        if (left >= kLeastSleep) emscripten_sleep(static_cast<unsigned>(left.count()));
    }

    void close(const Display* keep) override {
        if (!open_) return;
        open_ = false;
        web_closed(keep != nullptr);
    }

  private:
    // A wait that falls this far behind (a hidden tab) starts the reckoning afresh.
    PagePacer pacer_{PageClock::duration(250)};
    bool open_ = true;
};

}  // namespace

std::unique_ptr<Console> open_web_page(const Settings& settings, Devices devices) {
    return std::make_unique<ConsoleCore>(std::make_unique<WebPage>(), settings, std::move(devices));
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
