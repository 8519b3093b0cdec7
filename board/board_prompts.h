#pragma once
// The race board's two status lines: what it says, shown whole (over both lines, or in a
// window of its own where it is longer), its questions, and a line typed after a prompt.
#include <cstdint>
#include <optional>
#include <string>

#include "kit/text.h"
#include "kit/window_stack.h"
#include "pc/machine.h"

namespace board {

class Prompts {
  public:
    // `row` is the first status line's row in the top window.
    Prompts(pc::Machine& pc, kit::WindowStack& windows, int16_t attr, int16_t field_attr,
            int16_t row)
        : pc_(pc), windows_(windows), attr_(attr), field_attr_(field_attr), row_(row) {}

    // The text on the status lines, centred, broken between words: where two lines do not hold
    // it, it is shown whole in a window of its own (once, until a key), and its first line stays.
    void show(const kit::Text& text);
    // A question answered Y or N (Esc is N), on the status lines.
    bool yes(const kit::Text& question);
    // A line typed after the prompt on the first status line, at most `longest` characters:
    // Enter takes it, blanks trimmed, Esc leaves it. `offered` (what was typed the last time,
    // or what the card holds) is there to begin with: Enter sends it again, Backspace edits it,
    // and any character typed first replaces it.
    std::optional<std::string> ask(const kit::Text& prompt, size_t longest,
                                   std::string offered = {});

    // Characters a status line holds.
    static constexpr int kWidth = 72;

  private:
    void line(int n, const kit::Text& text);
    void window_of(const std::vector<kit::Text>& lines);

    pc::Machine& pc_;
    kit::WindowStack& windows_;
    int16_t attr_, field_attr_, row_;
    kit::Text popped_;  // the last text shown in a window of its own
};

}  // namespace board
