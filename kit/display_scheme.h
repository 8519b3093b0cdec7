#pragma once
// The colours every screen of a run uses, fixed by the answer to the colour question.
#include <cstdint>

namespace kit {

struct DisplayScheme {
    int16_t normal_fg = 15;
    int16_t normal_bg = 0;
    int16_t border_colour = 0;
    int16_t scheme_offset = 0;  // 0 picks the monochrome variant of a screen, 3 the colour one

    static constexpr DisplayScheme monochrome() { return {15, 0, 0, 0}; }
    static constexpr DisplayScheme colour() { return {15, 1, 1, 3}; }
    bool is_colour() const { return scheme_offset == 3; }
};

}  // namespace kit
