/*
 * Writes the board's messages and takes its answers on two rows of the window that is topmost when
 * a call is made, so the caller's own window must be on top. Messages and questions go through
 * line(), which blanks a row and centres text on it; a message too long for both rows also opens a
 * window of its own and waits for a key. The text last shown that way is remembered, so that a
 * redraw does not open it again.
 */
#include "board/board_prompts.h"

#include <algorithm>

#include "board/board_lines.h"
#include "kit/video.h"

namespace board {
namespace {

constexpr uint8_t kEnter = 13, kEsc = 27, kBackspace = 8;

}  // namespace

void Prompts::line(int n, const kit::Text& text) {
    const auto& w = windows_.record(windows_.window_count());
    // The whole inside of the row is blanked first, or a shorter text would leave the ends of the
    // one before it.
    kit::QFILL(pc_, static_cast<int16_t>(w.top + row_ + n), w.left + 1, 1, w.width - 2, ' ', attr_);
    if (!text.empty())
        windows_.WINCENTER(static_cast<int16_t>(row_ + n),
                           fitted(text, std::min<int>(text.size(), kWidth)));
}

void Prompts::show(const kit::Text& text) {
    std::vector<kit::Text> lines;
    if (!text.empty()) lines = wrapped(text, kWidth);
    // Too long for the status lines: its beginning stays there, and it is shown whole once.
    const bool longer = lines.size() > 2;
    if (longer) {
        lines.resize(2);
        lines[1] = kit::Text(kit::trimmed(fitted(lines[1] + " ...", kWidth)));
    }
    line(0, lines.empty() ? kit::Text() : lines[0]);
    line(1, lines.size() > 1 ? lines[1] : kit::Text());
    // The board calls this at each redraw; without popped_ the window would open again after every
    // key.
    if (longer && text != popped_) {
        popped_ = text;
        window_of(wrapped(text, kWidth));
    }
}

void Prompts::window_of(const std::vector<kit::Text>& lines) {
    const int rows = std::min<int>(static_cast<int>(lines.size()), 18);
    const int16_t height = static_cast<int16_t>(rows + 4), width = kWidth + 4;
    // Eighteen rows give height 22 and top (25 - 22) / 2 + 1 = 2, so the window ends at row 23 of
    // 25.
    const int16_t top = static_cast<int16_t>((25 - height) / 2 + 1), left = (80 - width) / 2 + 1;
    const int16_t below = windows_.window_count();
    windows_.OPENWIN(top, left, height, width, attr_, 1, 1, 0);
    // The count did not grow, so nothing was opened, and REMOVEWIN would take away the window
    // below.
    if (windows_.window_count() == below) return;
    for (int i = 0; i < rows; ++i) windows_.WINPRINT(static_cast<int16_t>(i + 1), 2, lines[i]);
    windows_.WINCENTER(static_cast<int16_t>(rows + 2), "Any key goes on");
    pc_.wait_key();
    windows_.REMOVEWIN();
}

bool Prompts::yes(const kit::Text& question) {
    const std::vector<kit::Text> lines = wrapped(question, kWidth);
    line(0, lines[0]);
    line(1, lines.size() > 1 ? lines[1] : kit::Text());
    for (;;) {
        const pc::Key key = pc_.wait_key();
        if (key.ch == 'Y' || key.ch == 'y') return true;
        if (key.ch == 'N' || key.ch == 'n' || key.ch == kEsc) return false;
    }
}

std::optional<std::string> Prompts::ask(const kit::Text& prompt, size_t longest,
                                        std::string offered) {
    const auto& w = windows_.record(windows_.window_count());
    // An offer longer than the field is dropped, not cut. typed never outgrows longest, so the
    // count of underscores below cannot wrap round.
    std::string typed = offered.size() <= longest ? offered : std::string();
    bool fresh = !typed.empty();  // what is offered goes at the first character typed
    const kit::Text hint =
        fresh ? kit::Text("Enter sends it again; Backspace edits it; Esc leaves it")
              : kit::Text("Enter takes it; Esc leaves it");
    // A prompt that leaves the field no room beside it inside the frame (a long name in it) has
    // the first line to itself, and the field goes first on the second, before the hint.
    const bool apart = static_cast<int>(prompt.size() + longest) > w.width - 4;
    const int16_t row = static_cast<int16_t>(w.top + row_ + (apart ? 1 : 0));
    const kit::Text before = apart ? kit::Text() : prompt;
    const kit::Text after = apart ? kit::Text("  ") + hint : kit::Text();
    const int width = static_cast<int>(before.size() + longest + after.size());
    // A prompt of 40 with a field of 10 in a window 76 wide starts (76 - 50) / 2 = 13 columns from
    // the left edge.
    const int16_t col = static_cast<int16_t>(w.left + std::max(1, (w.width - width) / 2));
    if (apart)
        line(0, prompt);
    else
        line(1, hint);
    pc_.show_cursor(true);
    for (;;) {
        kit::QFILL(pc_, row, w.left + 1, 1, w.width - 2, ' ', attr_);
        kit::QPRINT(pc_, row, col, before, attr_);
        kit::QPRINT(pc_, row, static_cast<int16_t>(col + before.size()),
                    typed + std::string(longest - typed.size(), '_'), field_attr_);
        if (apart)
            kit::QPRINT(pc_, row, static_cast<int16_t>(col + before.size() + longest), after,
                        attr_);
        pc_.locate(row, static_cast<int>(col + before.size() + typed.size()));
        const pc::Key key = pc_.wait_key();
        // Enter on blanks gives an empty string and Esc gives nullopt: the first can clear a
        // value, the second changes nothing.
        if (key.ch == kEnter || key.ch == kEsc) {
            pc_.show_cursor(false);
            if (key.ch == kEsc) return std::nullopt;
            return kit::trimmed(typed);
        }
        if (key.ch == kBackspace) {
            if (!typed.empty()) typed.pop_back();
            fresh = false;
        } else if (key.ch >= ' ' && key.ch < 127) {
            if (fresh) typed.clear();
            fresh = false;
            if (typed.size() < longest) typed += static_cast<char>(key.ch);
        } else if (key.extended()) {
            fresh = false;  // an arrow: the offer is kept, to be edited
        }
    }
}

}  // namespace board
