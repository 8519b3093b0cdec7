#pragma once
// What a screen draws with: the PC, the window stack, the run's colours and the message bar.
// One of these is made for a run and handed to every screen, so that none needs the program.
#include "kit/display_scheme.h"
#include "kit/message_bar.h"
#include "kit/window_stack.h"
#include "pc/machine.h"

namespace kit {

struct Screen {
    Screen(pc::Machine& machine, WindowStack& window_stack, const DisplayScheme& colours)
        : pc(machine), windows(window_stack), scheme(colours), bar(machine, colours) {}
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // normal_fg on normal_bg with the border colour; and reversed, normal_bg on normal_fg.
    void normal_colours() const {
        pc.color(scheme.normal_fg, scheme.normal_bg, scheme.border_colour);
    }
    void reversed_colours() const { pc.color(scheme.normal_bg, scheme.normal_fg); }

    pc::Machine& pc;
    WindowStack& windows;
    const DisplayScheme& scheme;  // fixed by the colour question
    MessageBar bar;
};

}  // namespace kit
