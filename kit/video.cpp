/*
 * Reads and writes text cells straight in video memory. Each drawing routine asks for the current
 * adapter, turns row and column into a byte offset, and then waits for a retrace before it touches
 * a cell: the character at the even address, the attribute at the odd one after it. QSAVE and
 * QREST walk a rectangle in the same row-by-row order, so a saved buffer must be restored with the
 * same rows and cols.
 */
#include "kit/video.h"

namespace kit {
namespace {

// The adapter of the current mode, asked for at every call and remembered for none.
struct Adapter {
    uint16_t segment;
    uint16_t status_port;
    uint8_t columns;
};

Adapter adapter(pc::Machine& pc) {
    pc::VideoMode m = pc.video_mode();
    // Mode 7 is the monochrome text mode, whose memory segment and status port differ from those
    // of the colour modes.
    if (m.mode == 7) return {pc::kMonoSegment, pc::kMonoStatusPort, m.columns};
    return {pc::kColourSegment, pc::kColourStatusPort, m.columns};
}

uint16_t offset_of(const Adapter& a, int row, int col) {
    // A cell takes two bytes: with 80 columns, row 2, column 3 gives (80 + 2) * 2 = 164.
    return static_cast<uint16_t>(((row - 1) * a.columns + (col - 1)) * 2);
}

// A status bit that never turns over (a back end with no beam behind the port) must not hang
// the screen: each half of the wait gives up after a bounded number of reads. Where the bit
// does turn, it turns at every read.
constexpr int kMaxStatusReads = 4096;

// Lets a retrace already under way run out, then waits for the next to begin, so that the cell
// gets a whole interval. Without the first loop an access could start just as a retrace ends.
void wait_retrace(pc::Machine& pc, const Adapter& a) {
    for (int reads = 1; (pc.in(a.status_port) & 1) && reads < kMaxStatusReads; ++reads) {
    }
    for (int reads = 1; !(pc.in(a.status_port) & 1) && reads < kMaxStatusReads; ++reads) {
    }
}

}  // namespace

void QPRINT(pc::Machine& pc, int16_t row, int16_t col, const Text& text, int16_t attr) {
    if (text.empty()) return;
    Adapter a = adapter(pc);
    uint16_t off = offset_of(a, row, col);
    for (unsigned char c : text) {
        wait_retrace(pc, a);
        pc.poke(a.segment, off, c);
        pc.poke(a.segment, off + 1, static_cast<uint8_t>(attr));
        off += 2;
    }
}

void QPRINTC(pc::Machine& pc, int16_t row, int16_t left, int16_t right, const Text& text,
             int16_t attr) {
    if (text.empty()) return;
    int l = left & 0xFF, r = right & 0xFF;
    int n = static_cast<int>(text.size());
    // Both halves round down: bounds 1 and 80 with a text of 10 bytes give 40 - 5, so it starts at
    // column 35.
    QPRINT(pc, row, static_cast<int16_t>((l + r) / 2 - n / 2), text, attr);
}

void QFILL(pc::Machine& pc, int16_t row, int16_t col, int16_t rows, int16_t cols, int16_t ch,
           int16_t attr) {
    Adapter a = adapter(pc);
    uint16_t line = offset_of(a, row, col);
    for (int r = 0; r < rows; ++r, line += 160) {
        uint16_t off = line;
        for (int c = 0; c < cols; ++c, off += 2) {
            wait_retrace(pc, a);
            pc.poke(a.segment, off, static_cast<uint8_t>(ch));
            pc.poke(a.segment, off + 1, static_cast<uint8_t>(attr));
        }
    }
}

// Recolours a rectangle by writing the odd addresses alone, so the characters on the screen stay
// as they are.
void QATTR(pc::Machine& pc, int16_t row, int16_t col, int16_t rows, int16_t cols, int16_t attr) {
    Adapter a = adapter(pc);
    uint16_t line = offset_of(a, row, col);
    for (int r = 0; r < rows; ++r, line += 160) {
        uint16_t off = line;
        for (int c = 0; c < cols; ++c, off += 2) {
            wait_retrace(pc, a);
            pc.poke(a.segment, off + 1, static_cast<uint8_t>(attr));
        }
    }
}

// The buffer must have room for rows * cols cells, as they are packed without gaps between rows.
void QSAVE(pc::Machine& pc, int16_t row, int16_t col, int16_t rows, int16_t cols, Cell* buffer) {
    Adapter a = adapter(pc);
    uint16_t line = offset_of(a, row, col);
    for (int r = 0; r < rows; ++r, line += 160) {
        uint16_t off = line;
        for (int c = 0; c < cols; ++c, off += 2) {
            wait_retrace(pc, a);
            *buffer++ =
                static_cast<Cell>(pc.peek(a.segment, off) | (pc.peek(a.segment, off + 1) << 8));
        }
    }
}

void QREST(pc::Machine& pc, int16_t row, int16_t col, int16_t rows, int16_t cols,
           const Cell* buffer) {
    Adapter a = adapter(pc);
    uint16_t line = offset_of(a, row, col);
    for (int r = 0; r < rows; ++r, line += 160) {
        uint16_t off = line;
        for (int c = 0; c < cols; ++c, off += 2) {
            wait_retrace(pc, a);
            Cell cell = *buffer++;
            pc.poke(a.segment, off, static_cast<uint8_t>(cell & 0xFF));
            pc.poke(a.segment, off + 1, static_cast<uint8_t>(cell >> 8));
        }
    }
}

int16_t MAKEATTR(int16_t fg, int16_t bg) {
    int16_t attr = static_cast<int16_t>(fg + 16 * bg);
    // Colours 16 to 31 ask for blinking. Their extra 16 has already gone into the sum, and 112
    // more makes it 128, the blink bit: fg 20 on bg 1 gives 20 + 16 + 112 = 148, which is 128 + 16
    // + 4.
    if (fg > 15) attr = static_cast<int16_t>(attr + 112);
    return attr;
}

}  // namespace kit
