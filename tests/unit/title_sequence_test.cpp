/*
 * Runs the shell's title sequence on a headless PC with a virtual clock, and checks what the
 * screen showed and for how long whenever the sequence stopped. A pause or a tune first leaves a
 * copy of the screen in a list, and the tests read that list by position: presents window, tune,
 * title window, notice. Two helpers find a window by its frame characters and read a centred text
 * back. The last test runs the whole program instead and types a key in the middle of the
 * sequence.
 */
#include "shell/title_sequence.h"

#include <gtest/gtest.h>

#include <vector>

#include "harness/edition.h"
#include "hound/edition.h"
#include "pc/music.h"
#include "support/every_program.h"
#include "support/session.h"

namespace {

using testing_support::without_handicapper;

// The headless PC, keeping what the screen showed at every pause and tune.
struct Watching : pc::Headless {
    struct Wait {
        double seconds;
        bool tune;
        pc::Display screen;
    };
    // Grows over several runs on the same PC, so a test that runs the sequence again clears it
    // first to keep positions 0 to 3 meaning one run.
    std::vector<Wait> waits;
    // May be empty. It is called from pauses but not from tunes, which matters to whoever counts
    // its calls.
    std::function<void(Watching&)> during_wait;

    // The screen is kept and the hook called before the base class takes the pause, so a key the
    // hook types is already there while the pause runs.
    void pause(const pc::Display& now, double seconds) override {
        waits.push_back({seconds, false, now});
        if (during_wait) during_wait(*this);
        Headless::pause(now, seconds);
    }
    void sound(const pc::Display& now, const std::vector<pc::Note>& notes) override {
        waits.push_back({pc::total_seconds(notes), true, now});
        Headless::sound(now, notes);
    }
};

// Members are destroyed from the last to the first, so the screen goes before the windows and the
// machine it was built on. A second run builds those anew, while the headless PC keeps its waits,
// events and clock.
struct Title : ::testing::Test {
    Watching headless;
    std::unique_ptr<shell::Assembly> assembly;
    kit::DisplayScheme scheme;
    std::unique_ptr<kit::WindowStack> windows;
    std::unique_ptr<kit::Screen> screen;

    const pc::Machine& machine() const { return assembly->machine; }

    void run(const shell::Edition& edition, bool colour) {
        assembly = std::make_unique<shell::Assembly>(headless, without_handicapper(edition));
        scheme = colour ? kit::DisplayScheme::colour() : kit::DisplayScheme::monochrome();
        windows = std::make_unique<kit::WindowStack>(assembly->machine);
        screen = std::make_unique<kit::Screen>(assembly->machine, *windows, scheme);
        // The normal colours are set before the screen is cleared, because the tests expect the
        // cells around the windows in them: 0x0F in monochrome, 0x1F in colour.
        screen->normal_colours();
        assembly->machine.cls();
        shell::title_sequence(*screen, edition);
    }
};

// The rows a double-framed window covers on a screen, and its attribute inside.
struct Seen {
    // Rows and columns count from 1, so a top of 0 means that no frame was found.
    int top = 0, bottom = 0, left = 0, right = 0;
    uint8_t attr = 0;
};
// Searches from the hinted row down for the upper left corner, 201 in code page 437, then follows
// the top edge to 187 and the left edge to 200. Both edges must be in full view as far as those
// corners.
Seen double_frame(const pc::Display& d, int top_row_hint) {
    Seen s;
    for (int r = top_row_hint; r <= 25 && !s.top; ++r)
        for (int c = 1; c <= 80; ++c)
            if (d.ch(r, c) == 201) {
                s.top = r;
                s.left = c;
                break;
            }
    if (!s.top) return s;
    for (s.right = s.left; d.ch(s.top, s.right) != 187; ++s.right) {
    }
    for (s.bottom = s.top; d.ch(s.bottom, s.left) != 200; ++s.bottom) {
    }
    s.attr = d.attr(s.top + 1, s.left + 1);
    return s;
}

// Reads the cells where a centred text should stand. For "Ardenvale" in a window at column 6, 40
// wide, that is 52 / 2 - 9 / 2 = 22, so columns 22 to 30.
std::string centred(const pc::Display& d, int row, int left, int width, std::string_view text) {
    int col = (left + left + width) / 2 - static_cast<int>(text.size()) / 2;
    return pc::cells_text(d, row, col, static_cast<int>(text.size()));
}

TEST_F(Title, PausesAndTuneInOrderOnTheVirtualClock) {
    run(harness::kEdition, false);
    ASSERT_EQ(headless.waits.size(), 4u);
    // The tune's 2.55 s are eleven eighths of 0.15, a quarter of 0.3 and a half of 0.6.
    const double expected[] = {2, 2.55, 3, 10};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(headless.waits[i].seconds, expected[i], 1e-9) << i;
    EXPECT_TRUE(headless.waits[1].tune);
    EXPECT_NEAR(headless.clock(), 17.55, 1e-9);

    std::vector<pc::Event> sounds;
    for (const auto& e : headless.events())
        if (e.kind == pc::Event::Kind::Tune || e.kind == pc::Event::Kind::Tone) sounds.push_back(e);
    // The whole tune must be a single event, with no separate tones beside it.
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].text, "T200;L8;O2;G;O3;C;E;L4;G;L8;G;G;L8;E;E;E;C;E;C;L2;O2;G");
    auto notes = pc::parse_music(sounds[0].text);
    ASSERT_EQ(notes.size(), 13u);
    EXPECT_NEAR(notes[0].hz, 396, 396 * 0.015);  // "about 396 Hz": G, octave 2
    EXPECT_NEAR(notes[3].hz, 792, 792 * 0.015);  // G, octave 3, a quarter
    // At 200 quarters a minute a quarter lasts 60 / 200 = 0.3 s, and the half at the end twice
    // that.
    EXPECT_NEAR(notes[3].seconds, 0.3, 1e-9);
    EXPECT_NEAR(notes[12].seconds, 0.6, 1e-9);
}

TEST_F(Title, WindowsTextsAndShadowsAtEachWait) {
    for (const shell::Edition* edition : testing_support::every_edition()) {
        headless.waits.clear();
        run(*edition, false);
        ASSERT_EQ(headless.waits.size(), 4u);

        // Presents window alone: rows 3-9, columns 6-45, black on light grey, shadow at left.
        const pc::Display& first = headless.waits[0].screen;
        Seen presents = double_frame(first, 1);
        EXPECT_EQ(presents.top, 3);
        EXPECT_EQ(presents.bottom, 9);
        EXPECT_EQ(presents.left, 6);
        EXPECT_EQ(presents.right, 45);
        EXPECT_EQ(presents.attr, 0x70);
        EXPECT_EQ(centred(first, 4, 6, 40, "Ardenvale"), "Ardenvale");
        EXPECT_EQ(centred(first, 6, 6, 40, "Software"), "Software");
        EXPECT_EQ(centred(first, 8, 6, 40, "Proudly Presents..."), "Proudly Presents...");
        for (int r = 4; r <= 9; ++r) EXPECT_EQ(first.attr(r, 4), 0) << r;
        EXPECT_EQ(first.attr(10, 4), 0);
        // The band is 40 columns from 6 - 2 = 4, so 43 is its last column and 44 keeps the
        // screen's own attribute.
        EXPECT_EQ(first.attr(10, 43), 0);
        EXPECT_EQ(first.attr(10, 44), 0x0F);  // the band is width columns from left - 2

        // Title window on top during the tune and the 3 s after it: rows 12-20.
        for (int w : {1, 2}) {
            const pc::Display& d = headless.waits[w].screen;
            EXPECT_EQ(double_frame(d, 1).top, 3) << "the presents window stays underneath";
            // Searching from row 11 passes over the presents window, which ends on row 9.
            Seen title = double_frame(d, 11);
            EXPECT_EQ(title.top, 12);
            EXPECT_EQ(title.bottom, 20);
            EXPECT_EQ(title.left, 25);
            EXPECT_EQ(title.right, 64);
            EXPECT_EQ(centred(d, 13, 25, 40, "The Quillmore Handicapper"),
                      "The Quillmore Handicapper");
            EXPECT_EQ(centred(d, 15, 25, 40, edition->title_subtitle), edition->title_subtitle);
            for (int row : {17, 19}) {
                // The credits need only be there, whatever they say: the 38 cells lie between the
                // frame's columns 25 and 64.
                auto line = pc::cells_text(d, row, 26, 38);
                EXPECT_NE(line.find_first_not_of(' '), std::string::npos) << "credit on " << row;
            }
            EXPECT_EQ(d.attr(21, 23), 0);  // its shadow
        }

        // The notice alone: rows 4-18, both earlier windows gone.
        const pc::Display& notice = headless.waits[3].screen;
        Seen n = double_frame(notice, 1);
        EXPECT_EQ(n.top, 4);
        EXPECT_EQ(n.bottom, 18);
        EXPECT_EQ(n.left, 4);
        EXPECT_EQ(n.right, 79);
        // No frame may begin below the notice, and the rows where the title window's foot and
        // shadow lay must be blank again.
        EXPECT_EQ(double_frame(notice, 19).top, 0);
        for (int r = 19; r <= 21; ++r)
            EXPECT_EQ(pc::cells_text(notice, r, 23, 40), std::string(40, ' ')) << r;
        constexpr std::string_view kNotice[] = {
            "",
            "",
            "",
            "",
            "of the program with many additional features that will make",
            "your handicapping quicker, easier and more accurate.",
            "Registration fees should be sent to:",
            "Ardenvale Software",
            "1428 Larchmont Avenue",
            "Millbrook Falls, OH 45990",
            "Phone (555) 014-2290",
        };
        for (int k = 1; k <= 11; ++k) {
            std::string_view line = kNotice[k - 1];
            EXPECT_EQ(centred(notice, 4 + k + 1, 4, 76, line), line) << k;
        }
        EXPECT_EQ(pc::cells_text(notice, 13, 33, 18), "Ardenvale Software");

        // Afterwards: no window, and the screen blank in the normal colours.
        EXPECT_EQ(windows->window_count(), 0);
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) {
                ASSERT_EQ(machine().display().ch(r, c), ' ') << r << "," << c;
                ASSERT_EQ(machine().display().attr(r, c), 0x0F) << r << "," << c;
            }
    }
}

TEST_F(Title, ColourChangesOnlyTheAttributes) {
    run(hound::kEdition, false);
    auto mono = headless.waits;
    headless.waits.clear();
    run(hound::kEdition, true);
    auto colour = headless.waits;
    ASSERT_EQ(mono.size(), colour.size());
    // One attribute per wait: the presents window, the title window twice, the notice.
    const uint8_t window_attr[] = {0x47, 0x74, 0x74, 0x20};
    for (size_t i = 0; i < mono.size(); ++i) {
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c)
                ASSERT_EQ(mono[i].screen.ch(r, c), colour[i].screen.ch(r, c))
                    << i << ": " << r << "," << c;
        // During waits 1 and 2 the title window is looked for from row 11, as the presents window
        // is still above it.
        EXPECT_EQ(double_frame(colour[i].screen, i == 1 || i == 2 ? 11 : 1).attr, window_attr[i])
            << i;
    }
    // The screen around the windows is the colour display's white on blue.
    EXPECT_EQ(colour[0].screen.attr(1, 1), 0x1F);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(machine().display().attr(r, 40), 0x1F) << r;
}

TEST(TitleSession, ADigitTypedDuringTheSequenceChoosesThatAction) {
    // The about screen's command reaches the screen driver right after the first menu.
    Watching headless;
    shell::Assembly assembly(headless, without_handicapper(harness::kEdition));
    shell::Program& program = assembly.program;
    driver::ScreenDriver& screen_driver = assembly.screen_driver;
    headless.type("n");
    int waits = 0;
    headless.during_wait = [&](Watching& w) {
        // The tune does not call the hook, so the third call is the notice and not the title
        // window's pause.
        if (++waits == 3) w.type("2");  // during the notice's ten seconds
    };
    bool on_about = false;
    headless.on_idle = [&](pc::Headless&, const pc::Display& d) {
        on_about = pc::cells_text(d, 25, 20, 39) == "Strike any key to return to Main Menu. ";
        // Nothing more is typed, so the script ends here and the exception caught below is the
        // expected way out of the program.
        return false;
    };
    try {
        program.run();
    } catch (const pc::ScriptEnd&) {
    }
    EXPECT_EQ(waits, 3);
    EXPECT_TRUE(on_about);
    EXPECT_EQ(screen_driver.screens_drawn(), 2);  // the menu, then the about screen
}

}  // namespace
