// The PC's 25 rows on a terminal of 24: which row is left out, how the renderer shows the
// rest, and, over whole sessions of both programs, that nothing a user needs is ever left out.
#include "pc/view_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/vt/capabilities.h"
#include "pc/vt/renderer.h"
#include "support/every_frame.h"
#include "support/vt_screen.h"

namespace {

using testing_support::KeptSession;
using testing_support::VtScreen;
using testing_support::whole_sessions;

uint64_t fnv1a(std::string_view bytes, uint64_t h = 14695981039346656037ull) {
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// Whole sessions of both programs rendered at 80 x 25 and larger, against the digests of what
// the renderer wrote before a 24-row terminal could show them: those sizes must not change by
// one byte. Re-record only for a change meant for every size.
TEST(ViewRows, At25RowsAndMoreEverySessionIsWrittenByteForByteAsBefore) {
    // A console without the alternate screen, whose last cell scrolls.
    pc::Capabilities console = pc::xterm_like(pc::ColourDepth::Eight);
    console.enter_screen = console.leave_screen = "";
    console.last_cell_scrolls = true;
    struct Size {
        const char* what;
        pc::Capabilities caps;
        int rows, cols;
        uint64_t digest;
    };
    const Size sizes[] = {
        {"16 colours", pc::xterm_like(pc::ColourDepth::Sixteen), 25, 80, 0x8e2b5a4921acce91ull},
        {"24-bit colour", pc::xterm_like(pc::ColourDepth::Direct), 30, 100, 0x862fabc69ac84346ull},
        {"no colour", pc::xterm_like(pc::ColourDepth::None), 25, 80, 0xb6798b0a3078a313ull},
        {"a console", console, 26, 81, 0x399995921e32fbbfull},
    };
    for (const Size& size : sizes) {
        uint64_t h = fnv1a("");
        for (const auto& script : whole_sessions()) {
            KeptSession s(script);
            ASSERT_EQ(s.exit_code, 0) << script.name;
            pc::Renderer r(size.caps, "harncap");
            r.resize(size.rows, size.cols);
            h = fnv1a(r.begin(), h);
            for (const auto& f : s.keeper.frames) h = fnv1a(r.frame(f.display), h);
            h = fnv1a(r.end(&s.keeper.frames.back().display), h);
        }
        EXPECT_EQ(h, size.digest) << size.what << " " << size.cols << " x " << size.rows;
    }
}

// --- The rule ----------------------------------------------------------------------------

// A framed screen as the programs draw one: a title row, text inside a double frame whose
// bottom edge is row 24, and the bottom line, row 25, empty.
pc::Display framed_screen() {
    pc::Display d;
    auto put = [&](int row, int col, uint8_t ch, uint8_t attr = 0x1F) {
        d.cells[((row - 1) * pc::kColumns + col - 1) * 2] = ch;
        d.cells[((row - 1) * pc::kColumns + col - 1) * 2 + 1] = attr;
    };
    for (int r = 1; r <= pc::kRows; ++r)
        for (int c = 1; c <= pc::kColumns; ++c) put(r, c, ' ', r == 25 ? 0x07 : 0x1F);
    for (int c = 2; c < pc::kColumns; ++c) put(1, c, 205), put(24, c, 205);
    put(1, 1, 201), put(1, 80, 187), put(24, 1, 200), put(24, 80, 188);
    for (int r = 2; r <= 23; ++r) put(r, 1, 186), put(r, 80, 186);
    for (int r = 2; r <= 23; r += 3) put(r, 3, 'A' + r);
    return d;
}

void write(pc::Display& d, int row, int col, std::string_view text, uint8_t attr = 0x1F) {
    for (char ch : text) {
        d.cells[((row - 1) * pc::kColumns + col - 1) * 2] = static_cast<uint8_t>(ch);
        d.cells[((row - 1) * pc::kColumns + col - 1) * 2 + 1] = attr;
        ++col;
    }
}

// Each case is a run of frames, each made from the one before; the row left out of each.
struct Step {
    const char* what;
    std::function<void(pc::Display&)> change;
    int left_out;
};
struct Case {
    const char* name;
    std::vector<Step> steps;
};

TEST(ViewRows, TheRowLeftOutCarriesNothingAndTheViewHoldsStill) {
    auto message = [](std::string_view text) {
        return [text](pc::Display& d) { write(d, 25, 20, text, 0x70); };
    };
    auto clear_bar = [](pc::Display& d) { write(d, 25, 1, std::string(78, ' '), 0x07); };
    auto type_in_field = [](char ch) {
        return [ch](pc::Display& d) { write(d, 5, 40, std::string(1, ch), 0x70); };
    };
    auto nothing = [](pc::Display&) {};
    const Case cases[] = {
        {"a screen and an empty bottom line: its first 24 rows",
         {{"first frame", nothing, 25}, {"unchanged", nothing, 25}}},
        {"a message: the bottom line in place of the frame's edge, rows 1-23 unmoved",
         {{"empty", nothing, 25},
          {"a question", message("Is this information correct? (Y/N)"), 24},
          {"answered, the screen changed",
           [&](pc::Display& d) { clear_bar(d), type_in_field('Y')(d); }, 25}}},
        {"a refused key: the message blinks, the bottom line stays in view",
         {{"a message", message("Only numeric values can be entered here."), 24},
          {"blank while the tick sounds", clear_bar, 24},
          {"the message again", message("Only numeric values can be entered here."), 24},
          {"blank again, and still nothing else changed", clear_bar, 24},
          {"a digit typed: the frame's edge is back", type_in_field('3'), 25}}},
        {"a question answered with nothing else changed: empty, it stays until the screen changes",
         {{"a question", message("Was the horse in the second tier in this race? (Y/N)"), 24},
          {"answered", clear_bar, 24},
          {"the next key", type_in_field('2'), 25}}},
        {"a first frame with a message",
         {{"message", message("Strike any key to return to Main Menu."), 24}}},
        {"row 24 holds text: the lowest empty row above goes, and stays out while empty",
         {{"text on row 24",
           [&](pc::Display& d) { write(d, 24, 30, "Shareware"), message("Hello")(d); }, 22},
          {"unchanged", nothing, 22},
          {"row 22 takes text: the next empty one",
           [](pc::Display& d) { write(d, 22, 30, "More"); }, 21}}},
        {"a field's blank band on the row counts as something",
         {{"an empty field on row 24",
           [&](pc::Display& d) { write(d, 24, 30, "     ", 0x70), message("Hi")(d); }, 22}}},
        {"the frame's edge is nothing, whatever its colour",
         {{"a grey edge",
           [&](pc::Display& d) {
               write(d, 24, 2, std::string(78, char(196)), 0x70), message("Hi")(d);
           },
           24}}},
        {"every row carries something: the top row goes",
         {{"text everywhere",
           [&](pc::Display& d) {
               for (int r = 1; r <= 25; ++r) write(d, r, 40, "x");
           },
           1}}},
        {"with the signal off the view stays as it was",
         {{"a message", message("Sending the order sheet to the printer..."), 24},
          {"off",
           [&](pc::Display& d) {
               d.enabled = false;
               clear_bar(d);
           },
           24},
          {"on again, the bar empty and the screen new",
           [](pc::Display& d) {
               d.enabled = true;
               write(d, 8, 8, "new");
           },
           25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Display d = framed_screen();
        pc::RowView view;
        for (const Step& step : c.steps) {
            step.change(d);
            view = pc::view_of(d, view);
            EXPECT_EQ(view.left_out, step.left_out) << step.what;
        }
    }
}

TEST(ViewRows, BlanksThatShowSomethingOnEachAdapter) {
    struct Cell {
        uint8_t ch, attr;
        bool monochrome, blink_enabled;
        bool nothing;
    };
    const Cell cells[] = {
        {' ', 0x1F, false, true, true},                                    // white on blue
        {' ', 0x07, false, true, true},                                    // the cleared bar
        {0, 0x00, false, true, true},                                      // a shadow
        {255, 0x1F, false, true, true},   {205, 0x70, false, true, true},  // a line, on any colour
        {' ', 0x70, false, true, false},                                   // a field's band
        {' ', 0xF0, false, true, false},                                   // the same, blinking
        {' ', 0x90, false, true, true},    // blinking blue: still blue
        {' ', 0x90, false, false, false},  // bright blue, where bit 7 is the bright background
        {' ', 0x70, true, true, false},    // reverse on monochrome
        {' ', 0x01, true, true, false},    // underlined
        {' ', 0x07, true, true, true},    {' ', 0x00, true, true, true},  // nothing shows
        {'x', 0x00, true, true, false},  // a character is something, whatever its colour
        {'.', 0x07, false, true, false},
    };
    for (const Cell& cell : cells) {
        pc::Display d;
        for (int i = 0; i < pc::kPageBytes; i += 2) d.cells[i] = ' ', d.cells[i + 1] = 0x07;
        d.monochrome = cell.monochrome;
        d.blink_enabled = cell.blink_enabled;
        write(d, 10, 40, std::string(1, char(cell.ch)), cell.attr);
        EXPECT_EQ(pc::carries_nothing(d, 10), cell.nothing)
            << int(cell.ch) << " in " << std::hex << int(cell.attr)
            << (cell.monochrome ? " mono" : "");
    }
}

// --- The renderer on 24 rows ----------------------------------------------------------------

std::string line_of(const pc::Display& d, int row) {
    return pc::row_text(d, row);
}

TEST(ViewRows, ATerminalOf24RowsShowsTheViewAndRewritesOnlyTheLineThatChanged) {
    pc::Renderer r(pc::xterm_like(pc::ColourDepth::Sixteen), "harncap");
    VtScreen vt(24, 80);
    r.resize(24, 80);
    EXPECT_FALSE(r.too_small());
    pc::Display d = framed_screen();
    d.cursor_row = 5, d.cursor_col = 40;
    vt.write(r.begin());
    vt.write(r.frame(d));
    for (int row = 1; row <= 24; ++row) ASSERT_EQ(vt.row(row), line_of(d, row)) << row;
    EXPECT_EQ(vt.cursor_row(), 5);

    // A question on the bottom line, with the cursor on it: the last line only.
    write(d, 25, 23, "Is this information correct? (Y/N)", 0x1F);
    d.cursor_row = 25, d.cursor_col = 57;
    std::string out = r.frame(d);
    vt.write(out);
    for (int row = 1; row <= 23; ++row) ASSERT_EQ(vt.row(row), line_of(d, row)) << row;
    EXPECT_EQ(vt.row(24), line_of(d, 25));
    EXPECT_EQ(vt.fg(24, 23), 15);
    EXPECT_EQ(vt.bg(24, 23), 4);
    EXPECT_EQ(vt.cursor_row(), 24);
    EXPECT_EQ(vt.cursor_col(), 57);
    EXPECT_LT(out.size(), 2u * 80 * 6) << "one line, not the screen";

    // Answered: the frame's edge comes back, the cursor stands in the field again.
    write(d, 25, 1, std::string(78, ' '), 0x07);
    write(d, 5, 40, "Y", 0x70);
    d.cursor_row = 5, d.cursor_col = 41;
    out = r.frame(d);
    vt.write(out);
    for (int row = 1; row <= 24; ++row) ASSERT_EQ(vt.row(row), line_of(d, row)) << row;
    EXPECT_EQ(vt.cursor_row(), 5);
    EXPECT_EQ(r.frame(d), "") << "an unchanged frame writes nothing";

    // A cursor on the row left out is not shown.
    d.cursor_row = 25;
    vt.write(r.frame(d));
    EXPECT_FALSE(vt.cursor_visible());
}

TEST(ViewRows, A24RowTerminalWiderThan80HasTheBorderBesideTheView) {
    pc::Renderer r(pc::xterm_like(pc::ColourDepth::Sixteen), "houndcap");
    VtScreen vt(24, 100);
    r.resize(24, 100);
    pc::Display d = framed_screen();
    d.border = 1;
    write(d, 25, 30, "Hit any key to return to Main Menu.", 0x1F);
    vt.write(r.begin());
    vt.write(r.frame(d));
    for (int row = 1; row <= 23; ++row) ASSERT_EQ(vt.cells(row, 11, 80), line_of(d, row)) << row;
    EXPECT_EQ(vt.cells(24, 11, 80), line_of(d, 25));
    for (auto [row, col] : {std::pair{1, 1}, {12, 10}, {24, 91}, {24, 100}}) {
        EXPECT_EQ(vt.bg(row, col), 4) << row << "," << col;
        EXPECT_EQ(vt.glyph(row, col), U' ');
    }
}

TEST(ViewRows, Below24RowsTheNoticeSaysHowToMakeRoom) {
    pc::Renderer r(pc::xterm_like(pc::ColourDepth::Sixteen), "harncap");
    for (auto [rows, cols] : {std::pair{23, 80}, {24, 79}}) {
        VtScreen vt(rows, cols);
        r.resize(rows, cols);
        EXPECT_TRUE(r.too_small());
        vt.write(r.begin());
        vt.write(r.frame(framed_screen()));
        const std::string size = std::to_string(cols) + " x " + std::to_string(rows);
        EXPECT_NE(vt.text().find("harncap needs a terminal of at least 80 x 24;"),
                  std::string::npos)
            << vt.text();
        EXPECT_NE(vt.text().find("this one is " + size + ". Please enlarge it."),
                  std::string::npos);
        EXPECT_NE(vt.text().find("Drag a corner of its window, or make the font smaller."),
                  std::string::npos);
    }
}

// --- Every screen of both programs -----------------------------------------------------------

bool frame_only(const pc::Display& d, int row) {
    for (int c = 1; c <= pc::kColumns; ++c) {
        const uint8_t ch = d.ch(row, c);
        if (ch != ' ' && ch != 0 && ch != 255 && (ch < 179 || ch > 218)) return false;
    }
    return true;
}

std::string bar(const pc::Display& d) {
    return pc::cells_text(d, 25, 1, 80);
}

bool same_above_bar(const pc::Display& a, const pc::Display& b) {
    return std::equal(a.cells.begin(), a.cells.begin() + 24 * 80 * 2, b.cells.begin());
}

// Every frame of whole sessions of both programs, in colour and monochrome, with and without
// a card: what the 24 rows leave out is never more than blanks and frame lines, rows 1-23
// never move, every question, message, field and rating is seen, and a message that blinks for
// a refused key keeps its place.
TEST(ViewRows, EveryScreenOfBothProgramsKeepsWhatTheUserNeedsOn24Rows) {
    for (const auto& script : whole_sessions()) {
        SCOPED_TRACE(script.name);
        KeptSession s(script);
        ASSERT_EQ(s.exit_code, 0);
        const auto& frames = s.keeper.frames;

        // Every field of every entry screen stands where either view shows it.
        for (const auto& entry : s.assembly.program.context().forms.screens())
            for (const auto& field : entry.fields) EXPECT_LE(field.row, 23) << entry.screen_file;

        std::vector<pc::RowView> views;
        pc::RowView view;
        for (const auto& f : frames) views.push_back(view = pc::view_of(f.display, view));

        std::vector<bool> seen(script.shown.size());
        int blinks = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const pc::Display& d = frames[i].display;
            const int out = views[i].left_out;
            ASSERT_TRUE(out == 24 || out == 25) << "frame " << i << " leaves out row " << out;
            ASSERT_TRUE(frame_only(d, out))
                << "frame " << i << " loses row " << out << ": " << pc::row_text(d, out);
            std::string shown;
            for (int line = 1; line <= 24; ++line)
                shown += pc::row_text(d, pc::row_on_line(line, out)) + "\n";
            for (size_t k = 0; k < seen.size(); ++k)
                seen[k] = seen[k] || shown.find(script.shown[k]) != std::string::npos;

            // A message gone for a moment and back, nothing else changed: its blink.
            if (i > 0 && i + 1 < frames.size() && frame_only(d, 25) &&
                !frame_only(frames[i - 1].display, 25) &&
                bar(frames[i - 1].display) == bar(frames[i + 1].display) &&
                same_above_bar(frames[i - 1].display, d) &&
                same_above_bar(d, frames[i + 1].display)) {
                ++blinks;
                EXPECT_EQ(out, 24) << "frame " << i << ": the frame's edge flashes in the bar";
            }
        }
        for (size_t k = 0; k < seen.size(); ++k)
            EXPECT_TRUE(seen[k]) << "never seen on 24 rows: " << script.shown[k];
        EXPECT_GE(blinks, 1) << "the script no longer refuses a key twice";

        // And the renderer shows exactly that view, each time the program waits.
        pc::Renderer r(pc::xterm_like(pc::ColourDepth::Sixteen), script.name);
        VtScreen vt(24, 80);
        r.resize(24, 80);
        vt.write(r.begin());
        for (size_t i = 0; i < frames.size(); ++i) {
            vt.write(r.frame(frames[i].display));
            if (i + 1 < frames.size() && frames[i + 1].wait == frames[i].wait) continue;
            for (int line = 1; line <= 24; ++line)
                ASSERT_EQ(vt.row(line),
                          pc::row_text(frames[i].display, pc::row_on_line(line, views[i].left_out)))
                    << "frame " << i << " line " << line;
        }
    }
}

}  // namespace
