#pragma once
// Framed pop-up windows that save what they cover and put it back when removed.
#include <array>
#include <cstdint>

#include "kit/text.h"
#include "kit/video.h"
#include "pc/machine.h"

namespace kit {

struct WindowRecord {
    int16_t top = 0, left = 0, height = 0, width = 0, attr = 0, frame = 0, shadow = 0;
    int16_t save_start = 0;
};

void DRAWBOX(pc::Machine& pc, int16_t top, int16_t left, int16_t height, int16_t width,
             int16_t attr, int16_t frame);

class WindowStack {
  public:
    static constexpr int kEntries = 31;      // entries 0-30; entry 0 is never a window
    static constexpr int kPoolCells = 8001;  // indices 0-8000

    explicit WindowStack(pc::Machine& pc) : pc_(pc) {}

    // A window that would overflow the table or the pool is refused: nothing changes.
    void OPENWIN(int16_t top, int16_t left, int16_t height, int16_t width, int16_t attr,
                 int16_t frame, int16_t shadow, int16_t explode);
    void REMOVEWIN();
    void WINCENTER(int16_t row, const Text& text);
    void WINPRINT(int16_t row, int16_t col, const Text& text);
    void CLEARWIN();
    void WINTITLE(int16_t place, const Text& text);

    int16_t window_count() const { return window_count_; }
    const WindowRecord& record(int n) const { return table_[n]; }

  private:
    struct Region {
        int16_t row, col, rows, cols;
    };
    static Region saved_region(const WindowRecord& w);
    const WindowRecord& top_window() const { return table_[window_count_]; }

    pc::Machine& pc_;
    int16_t window_count_ = 0;
    std::array<WindowRecord, kEntries> table_{};
    std::array<Cell, kPoolCells> pool_{};
};

}  // namespace kit
