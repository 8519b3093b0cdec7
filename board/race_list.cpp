/*
 * Runs a modal list of races in a window of its own. Each turn of one loop scrolls the view to the
 * marked race, redraws the rows and waits for a key, which moves the mark or ends the loop. The
 * caller gets back an index into the races it passed, or nothing. Nothing here changes the card.
 */
#include "board/race_list.h"

#include <algorithm>
#include <cstdio>

#include "board/board_lines.h"
#include "kit/video.h"
#include "pc/keys.h"

namespace board {
namespace {

constexpr int kShown = 15;
constexpr int16_t kWidth = 64;
constexpr uint8_t kEnter = 13, kEsc = 27, kPointer = 16;

// Line for the race at index `n`, counted from 1 on screen. The number's format begins with a
// blank, which choose_race overwrites with the pointer on the marked row.
kit::Text race_line(int n, const card::RaceSummary& r) {
    char number[16], counts[48];
    std::snprintf(number, sizeof number, " %3d  ", n + 1);
    std::snprintf(counts, sizeof counts, "%3d entrant%s", r.entrants, r.entrants == 1 ? " " : "s");
    kit::Text line = number + fitted("Race " + shown(r.name), 17) + counts;
    line += fitted(r.scratched > 0 ? ", " + std::to_string(r.scratched) + " scratched" : "", 15);
    line += r.result ? " result in" : " open";
    return fitted(line, kWidth - 4);
}

}  // namespace

std::optional<int> choose_race(pc::Machine& pc, kit::WindowStack& windows, const BoardLook& look,
                               const std::vector<card::RaceSummary>& races, int current) {
    if (races.empty()) return std::nullopt;
    const int count = static_cast<int>(races.size());
    const int rows = std::min(count, kShown);
    const int16_t height = static_cast<int16_t>(rows + 4);
    const int16_t top = static_cast<int16_t>((25 - height) / 2 + 1), left = (80 - kWidth) / 2 + 1;
    const int16_t below = windows.window_count();
    windows.OPENWIN(top, left, height, kWidth, look.attr, look.frame, look.shadow, 0);
    // An unchanged count means no window opened. Going on would draw into the window below, and
    // REMOVEWIN would take that one away.
    if (windows.window_count() == below) return std::nullopt;
    windows.WINTITLE(2, " The card's races ");
    windows.WINCENTER(static_cast<int16_t>(height - 2),
                      "\x18\x19 choose   Enter goes to it   Esc stays");
    int chosen = std::clamp(current, 0, count - 1), first = 0;
    std::optional<int> answer;
    for (;;) {
        // Scrolls no further than needed to keep the mark in view: with 15 rows, `first` 0 and
        // `chosen` 20, the lower bound is 6, so races 7 to 21 show. `first` never passes count -
        // rows, which keeps races[n] in range below.
        first = std::clamp(first, std::max(0, chosen - rows + 1), chosen);
        const auto& w = windows.record(windows.window_count());
        for (int i = 0; i < rows; ++i) {
            const int n = first + i;
            kit::Text text = race_line(n, races[n]);
            if (n == chosen) text[0] = static_cast<char>(kPointer);
            kit::QPRINT(pc, static_cast<int16_t>(w.top + 1 + i), static_cast<int16_t>(w.left + 2),
                        text, n == chosen ? look.chosen_attr : look.attr);
        }
        if (count > rows)
            windows.WINTITLE(6, " " + std::to_string(first + 1) + "-" +
                                    std::to_string(first + rows) + " of " + std::to_string(count) +
                                    " ");
        const pc::Key key = pc.wait_key();
        if (key.extended()) {
            // Home and End step by the whole count and rely on the clamp to stop at the ends. An
            // extended key not listed steps 0 and just redraws.
            const int step = key.scan == pc::scan::Up     ? -1
                             : key.scan == pc::scan::Down ? 1
                             : key.scan == pc::scan::PgUp ? -rows
                             : key.scan == pc::scan::PgDn ? rows
                             : key.scan == pc::scan::Home ? -count
                             : key.scan == pc::scan::End  ? count
                                                          : 0;
            chosen = std::clamp(chosen + step, 0, count - 1);
            continue;
        }
        if (key.ch == kEnter) {
            answer = chosen;
            break;
        }
        if (key.ch == kEsc || key.ch == 'l' || key.ch == 'L') break;
    }
    windows.REMOVEWIN();
    return answer;
}

}  // namespace board
