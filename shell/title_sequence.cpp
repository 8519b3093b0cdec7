/*
 * Plays the opening by stacking windows with timed pauses, taking their places and colours from
 * the table by the current scheme, and removes each window it opened.
 */
#include "shell/title_sequence.h"

#include "kit/video.h"
#include "shell/maker.h"

namespace shell {
namespace {

// The notice repeats the maker's details; a change to one alone stops the build.
static_assert(notice_lines[7] == maker::name && notice_lines[8] == maker::street &&
              notice_lines[9] == maker::city);

// Window 2 with an offset of 3 takes index 4, the fifth row.
void open_title_window(kit::Screen& s, int window) {
    const TitleWindow& w = title_table[window - 1 + s.scheme.scheme_offset];
    s.windows.OPENWIN(w.top, w.left, w.height, w.width, kit::MAKEATTR(w.fg, w.bg), w.frame,
                      w.shadow, w.explode);
}

}  // namespace

void title_sequence(kit::Screen& p, const Edition& edition) {
    open_title_window(p, 1);
    p.windows.WINCENTER(1, "Ardenvale");
    p.windows.WINCENTER(3, "Software");
    p.windows.WINCENTER(5, "Proudly Presents...");
    p.pc.pause_seconds(2);

    open_title_window(p, 2);
    p.windows.WINCENTER(1, "The Quillmore Handicapper");
    p.windows.WINCENTER(3, kit::Text(edition.title_subtitle));
    p.windows.WINCENTER(5, kit::Text(credit_lines[0]));
    p.windows.WINCENTER(7, kit::Text(credit_lines[1]));
    p.pc.play(title_tune);
    p.pc.pause_seconds(3);
    // Two removals: the title window was opened over the first, which is still there.
    p.windows.REMOVEWIN();
    p.windows.REMOVEWIN();

    open_title_window(p, 3);
    for (int k = 1; k <= 11; ++k)
        p.windows.WINCENTER(static_cast<int16_t>(k + 1), kit::Text(notice_lines[k - 1]));
    p.pc.pause_seconds(10);
    p.windows.REMOVEWIN();
}

}  // namespace shell
