#pragma once
// Direct video-memory output, one cell per horizontal retrace so the colour adapter shows no
// snow. Rows and columns count from 1; nothing is checked, callers stay on the screen.
#include <cstdint>

#include "kit/text.h"
#include "pc/machine.h"

namespace kit {

using Cell = uint16_t;  // character in the low byte, attribute in the high byte

void QPRINT(pc::Machine& pc, int16_t row, int16_t col, const Text& text, int16_t attr);
void QPRINTC(pc::Machine& pc, int16_t row, int16_t left, int16_t right, const Text& text,
             int16_t attr);
void QFILL(pc::Machine& pc, int16_t row, int16_t col, int16_t rows, int16_t cols, int16_t ch,
           int16_t attr);
void QATTR(pc::Machine& pc, int16_t row, int16_t col, int16_t rows, int16_t cols, int16_t attr);
void QSAVE(pc::Machine& pc, int16_t row, int16_t col, int16_t rows, int16_t cols, Cell* buffer);
void QREST(pc::Machine& pc, int16_t row, int16_t col, int16_t rows, int16_t cols,
           const Cell* buffer);
int16_t MAKEATTR(int16_t fg, int16_t bg);

}  // namespace kit
