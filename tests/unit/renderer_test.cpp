// The renderer's bytes, read back through a terminal emulator where what matters is what the
// user sees, and compared exactly where what matters is what is written.
#include "pc/vt/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pc/console.h"
#include "pc/cp437.h"
#include "pc/terminal/terminfo.h"
#include "pc/vt/capabilities.h"
#include "pc/vt/glyphs.h"
#include "pc/vt/styles.h"
#include "support/vt_screen.h"

namespace {

using pc::Capabilities;
using pc::ColourDepth;
using pc::Display;
using pc::Renderer;
using testing_support::VtScreen;

// The fifth argument of load_capabilities stays at its default here, so the test of NO_COLOR has
// to call that function itself. Terminals it can't use make this throw, as the terminfo test below
// expects.
Capabilities caps_for(const char* term, const char* colorterm = "", bool utf8 = true) {
    return pc::load_capabilities(term, -1, colorterm, utf8);
}

// A blank page in one attribute. The cursor is hidden so that a frame ends with the cells and not
// with cursor sequences, which would get into the exact byte comparisons.
Display screen_of(uint8_t attr) {
    Display d;
    for (int i = 0; i < pc::kPageBytes; i += 2) {
        d.cells[i] = ' ';
        d.cells[i + 1] = attr;
    }
    d.cursor_visible = false;
    return d;
}

// Rows and columns count from 1, as on the terminal, and must lie on the page. Row 5, column 10
// with 80 columns is cell 4 * 80 + 9 = 329, so its glyph is byte 658 and its attribute byte 659.
void put(Display& d, int row, int col, uint8_t ch, uint8_t attr) {
    d.cells[((row - 1) * pc::kColumns + col - 1) * 2] = ch;
    d.cells[((row - 1) * pc::kColumns + col - 1) * 2 + 1] = attr;
}

// Nothing wraps explicitly: text that runs past the last column goes on in the first cells of the
// next row, because the page is one contiguous run of cells.
void put_text(Display& d, int row, int col, std::string_view text, uint8_t attr) {
    for (char c : text) put(d, row, col++, static_cast<uint8_t>(c), attr);
}

// Every cell of the display, as the emulator shows it at the screen's place.
void expect_shows(const VtScreen& vt, const Display& d, int top, int left, const char* when,
                  ColourDepth depth = ColourDepth::Sixteen) {
    // The arguments top and left are the number of border rows and columns before the screen, so
    // they are added to positions that count from 1. A failed ASSERT leaves only this helper; a
    // caller that wants to stop must check HasFatalFailure.
    for (int r = 1; r <= pc::kRows; ++r)
        for (int c = 1; c <= pc::kColumns; ++c) {
            char32_t want = pc::cp437_to_unicode(d.ch(r, c));
            ASSERT_EQ(vt.glyph(top + r, left + c), want)
                << when << ": row " << r << " column " << c << "\n"
                << vt.text();
            // With eight colours brightness is shown as bold, so bit 3 is checked separately and
            // masked out of the colour. 0x4E is then colour 6 plus bold, while the deeper modes
            // expect colour 14 directly.
            const int bright = d.attr(r, c) & 8;
            const int fg = pc::ansi_colour(d.attr(r, c) & (depth == ColourDepth::Eight ? 7 : 15));
            if (depth == ColourDepth::Eight) {
                ASSERT_EQ(vt.bold(top + r, left + c), bright != 0) << when << ": row " << r;
            }
            // Bits 4 to 6 are the background. Bit 7 is masked off because it may mean blinking,
            // which isn't compared here.
            const int bg = pc::ansi_colour((d.attr(r, c) >> 4) & 7);
            ASSERT_EQ(vt.fg(top + r, left + c), fg) << when << ": row " << r << " column " << c;
            ASSERT_EQ(vt.bg(top + r, left + c), bg) << when << ": row " << r << " column " << c;
        }
}

TEST(Renderer, AllCodePage437CodesAppearAsTheirGlyphs) {
    Display d = screen_of(0x07);
    // Four rows of 64 codes, starting at row 2: code 200 goes to row 2 + 3 = 5, column 1 + 8 = 9.
    // The reading loops below use the same arithmetic.
    for (int code = 0; code < 256; ++code) put(d, 2 + code / 64, 1 + code % 64, code, 0x07);
    Renderer r(caps_for("xterm-256color"), "harncap");
    VtScreen vt(25, 80);
    vt.write(r.begin());
    vt.write(r.frame(d));
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(vt.glyph(2 + code / 64, 1 + code % 64), pc::cp437_to_unicode(code))
            << "code " << code;
    EXPECT_EQ(vt.cells(2, 17, 2), "►◄");  // 16 and 17, the control range has glyphs too
}

TEST(Renderer, WithoutUtf8FramesStayReadableInPlainAscii) {
    Display d = screen_of(0x07);
    for (int code = 0; code < 256; ++code) put(d, 2 + code / 64, 1 + code % 64, code, 0x07);
    Renderer r(caps_for("xterm-256color", "", false), "harncap");
    std::string out = r.begin();
    out += r.frame(d);
    // The loop variable is unsigned on purpose: where char is signed, bytes from 0x80 up would be
    // negative and would pass the comparison.
    for (unsigned char b : out) ASSERT_LT(b, 0x80) << "a byte a non-UTF-8 terminal would garble";
    VtScreen vt(25, 80);
    vt.write(out);
    // This only shows that the renderer writes what ascii_glyph returns. The table below pins down
    // what some of those glyphs are.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(vt.glyph(2 + code / 64, 1 + code % 64), char32_t(pc::ascii_glyph(code)))
            << "code " << code;
    // A double frame with a single-line divider, and the accented letters.
    struct {
        uint8_t code;
        char shown;
    } const frames[] = {{201, '+'}, {205, '='}, {187, '+'}, {186, '|'}, {200, '+'}, {188, '+'},
                        {218, '+'}, {196, '-'}, {179, '|'}, {197, '+'}, {219, '#'}, {130, 'e'},
                        {176, '.'}, {177, ':'}, {178, '#'}, {17, '<'},  {16, '>'},  {0, ' '}};
    for (auto f : frames) EXPECT_EQ(pc::ascii_glyph(f.code), f.shown) << int(f.code);
}

// Attribute byte x colour depth: the bytes that set the look.
TEST(Renderer, AttributeMatrixForEachColourDepth) {
    struct Row {
        uint8_t attr;
        bool blink_enabled;
        const char* none;
        const char* eight;
        const char* sixteen;
        const char* direct;
    };
    // The expected strings start with a reset, so a look doesn't depend on the one before it. 0x1F
    // is foreground 15 on background 1: eight colours split 15 into bold and 37, sixteen have 97
    // for it, and direct colour spells out the RGB values.
    const Row rows[] = {
        {0x07, true, "\x1b[0m", "\x1b[0;37;40m", "\x1b[0;37;40m",
         "\x1b[0;38;2;170;170;170;48;2;0;0;0m"},
        {0x0F, true, "\x1b[0;1m", "\x1b[0;1;37;40m", "\x1b[0;97;40m",
         "\x1b[0;38;2;255;255;255;48;2;0;0;0m"},
        // white on blue: BIOS 1 is ANSI 4
        {0x1F, true, "\x1b[0;1m", "\x1b[0;1;37;44m", "\x1b[0;97;44m",
         "\x1b[0;38;2;255;255;255;48;2;0;0;170m"},
        // black on light grey: reverse on a monochrome screen
        {0x70, true, "\x1b[0;7m", "\x1b[0;30;47m", "\x1b[0;30;47m",
         "\x1b[0;38;2;0;0;0;48;2;170;170;170m"},
        // colour 1 is underlined on a monochrome screen
        {0x01, true, "\x1b[0;4m", "\x1b[0;34;40m", "\x1b[0;34;40m",
         "\x1b[0;38;2;0;0;170;48;2;0;0;0m"},
        {0x09, true, "\x1b[0;1;4m", "\x1b[0;1;34;40m", "\x1b[0;94;40m",
         "\x1b[0;38;2;85;85;255;48;2;0;0;0m"},
        // brown, which only 24-bit colour shows as the CGA did
        {0x06, true, "\x1b[0m", "\x1b[0;33;40m", "\x1b[0;33;40m",
         "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
        {0x4E, true, "\x1b[0;1m", "\x1b[0;1;33;41m", "\x1b[0;93;41m",
         "\x1b[0;38;2;255;255;85;48;2;170;0;0m"},
        // black on black: nothing shows on a monochrome screen
        {0x00, true, "\x1b[0m", "\x1b[0;30;40m", "\x1b[0;30;40m", "\x1b[0;38;2;0;0;0;48;2;0;0;0m"},
        // bit 7 blinks ...
        {0x8C, true, "\x1b[0;1;5m", "\x1b[0;1;5;31;40m", "\x1b[0;5;91;40m",
         "\x1b[0;5;38;2;255;85;85;48;2;0;0;0m"},
        {0xF0, true, "\x1b[0;5;7m", "\x1b[0;5;30;47m", "\x1b[0;5;30;47m",
         "\x1b[0;5;38;2;0;0;0;48;2;170;170;170m"},
        // ... or, with blinking off at the mode-control port, brightens the background
        {0x8C, false, "\x1b[0;1m", "\x1b[0;1;31;40m", "\x1b[0;91;100m",
         "\x1b[0;38;2;255;85;85;48;2;85;85;85m"},
    };
    Capabilities caps = caps_for("xterm-256color");
    for (const Row& row : rows) {
        // The two arrays run in parallel, so a new depth needs an entry at the same index in both,
        // a column in Row and a higher loop bound.
        const char* want[] = {row.none, row.eight, row.sixteen, row.direct};
        const ColourDepth depths[] = {ColourDepth::None, ColourDepth::Eight, ColourDepth::Sixteen,
                                      ColourDepth::Direct};
        for (int i = 0; i < 4; ++i) {
            caps.colours = depths[i];
            EXPECT_EQ(pc::sgr(pc::look_of(row.attr, row.blink_enabled, false, depths[i]), caps),
                      want[i])
                << "attribute " << int(row.attr) << " blink " << row.blink_enabled << " depth "
                << i;
        }
    }
    // The monochrome adapter looks monochrome whatever the terminal can do.
    caps.colours = ColourDepth::Sixteen;
    // The third argument of look_of selects the monochrome look. It wins over the depth: the same
    // 0x70 gives 30;47 in the sixteen-colour column above, and plain reverse here.
    EXPECT_EQ(pc::sgr(pc::look_of(0x70, true, true, ColourDepth::Sixteen), caps), "\x1b[0;7m");
}

TEST(Renderer, ColourDepthFromTerminfoAndEnvironment) {
    // Of the values tried, truecolor and 24bit raise the depth to Direct, while "yes" changes
    // nothing. The variable can't give colour to a terminal whose entry has none, as vt100 shows.
    struct {
        const char* term;
        const char* colorterm;
        ColourDepth depth;
    } const cases[] = {
        {"xterm", "", ColourDepth::Eight},
        {"xterm-256color", "", ColourDepth::Sixteen},
        {"xterm-256color", "truecolor", ColourDepth::Direct},
        {"xterm-256color", "24bit", ColourDepth::Direct},
        {"screen-256color", "", ColourDepth::Sixteen},
        {"rxvt-unicode", "", ColourDepth::Sixteen},
        {"linux", "", ColourDepth::Eight},
        {"linux", "yes", ColourDepth::Eight},
        {"vt100", "truecolor", ColourDepth::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(caps_for(c.term, c.colorterm).colours, c.depth) << c.term << " " << c.colorterm;
    // The Linux console has no string for switching to a second screen. The test of end() at the
    // bottom depends on this difference.
    EXPECT_TRUE(caps_for("linux").enter_screen.empty());
    EXPECT_FALSE(caps_for("xterm").enter_screen.empty());
    // A dumb, unknown or unnamed terminal is an error, not a reason to fall back to some default
    // entry.
    EXPECT_THROW(caps_for("dumb"), pc::TerminalError);
    EXPECT_THROW(caps_for("no-such-terminal"), pc::TerminalError);
    EXPECT_THROW(caps_for(""), pc::TerminalError);
}

// NO_COLOR: whatever the terminal can do, the look of one without colour, whose strings
// for bold and reverse it still has.
TEST(Renderer, NoColourLeavesTheTerminalItsOwnColours) {
    for (const char* colorterm : {"", "truecolor"}) {
        // The last argument asks for no colour. It must also win over truecolor, hence the loop
        // over both values.
        const Capabilities caps =
            pc::load_capabilities("xterm-256color", -1, colorterm, true, true);
        EXPECT_EQ(caps.colours, ColourDepth::None) << colorterm;
        EXPECT_TRUE(caps.ansi_sgr);
        EXPECT_EQ(pc::sgr(pc::look_of(0x1F, true, false, caps.colours), caps), "\x1b[0;1m");
        EXPECT_EQ(pc::sgr(pc::look_of(0x70, true, false, caps.colours), caps), "\x1b[0;7m");
        // A blue border has no monochrome counterpart, so the band is a bare reset and keeps the
        // terminal's own background.
        EXPECT_EQ(pc::sgr(pc::border_look(1, false, caps.colours), caps), "\x1b[0m");
    }
    // xterm-mono serves as the reference: with colour switched off, the colour entry must yield
    // the same bold and reverse strings as an entry that has no colour at all.
    const Capabilities mono = caps_for("xterm-mono");
    EXPECT_EQ(mono.colours, ColourDepth::None);
    EXPECT_EQ(pc::load_capabilities("xterm-256color", -1, "", true, true).bold, mono.bold);
    EXPECT_EQ(pc::load_capabilities("xterm-256color", -1, "", true, true).reverse, mono.reverse);
}

TEST(Renderer, TerminalWithoutAnsiAttributesGetsItsOwnStrings) {
    // Capabilities built by hand with invented strings, so that the output shows which field each
    // part came from. The format member has to be set as well, since set_fg and set_bg contain a
    // parameter to expand.
    Capabilities caps;
    caps.ansi_sgr = false;
    caps.colours = ColourDepth::Eight;
    caps.sgr0 = "<0>";
    caps.bold = "<b>";
    caps.blink = "<k>";
    caps.set_fg = "<f%p1%d>";
    caps.set_bg = "<g%p1%d>";
    caps.format = pc::terminfo_format;
    // 0x9F breaks down into blink (bit 7), background 1 and foreground 15. Foreground 15 becomes
    // bold plus 7, and BIOS background 1 becomes ANSI 4. The reset comes first, or it would undo
    // the rest.
    EXPECT_EQ(pc::sgr(pc::look_of(0x9F, true, false, caps.colours), caps), "<0><b><k><f7><g4>");
}

TEST(Renderer, ExactBytesOfAnUnchangedFrameAndOfOneChangedCell) {
    // The renderer writes differences from what it last sent, so the steps below build on each
    // other: the cursor position and colours left by one frame decide the bytes of the next.
    // Reordering them changes the expected strings.
    Renderer r(caps_for("xterm-256color"), "harncap");
    Display d = screen_of(0x1F);
    (void)r.begin();
    (void)r.frame(d);
    EXPECT_EQ(r.frame(d), "") << "an unchanged frame writes nothing";

    put(d, 5, 10, 'B', 0x1F);
    EXPECT_EQ(r.frame(d), "\x1b[5;10HB") << "one move and the glyph";
    EXPECT_EQ(r.frame(d), "");

    // The glyph is still B. A change of attribute alone makes the cell differ, and the glyph has
    // to be sent again to show it.
    put(d, 5, 10, 'B', 0x70);
    EXPECT_EQ(r.frame(d), "\x1b[5;10H\x1b[0;30;47mB") << "and the colour when it changes";
    put(d, 5, 11, 'C', 0x70);
    EXPECT_EQ(r.frame(d), "C") << "the cursor and the colours are still in place";

    // Two cells with two unchanged ones between: rewriting those is shorter than a move.
    put(d, 9, 10, 'x', 0x1F);
    // Columns 11 and 12 cost two spaces, while a move to column 13 would take seven bytes.
    // Rewriting them needs no colour change here, because they have the same attribute as the
    // cells on either side.
    put(d, 9, 13, 'y', 0x1F);
    EXPECT_EQ(r.frame(d), "\x1b[9;10H\x1b[0;97;44mx  y");

    // A visible cursor after a typed character: the terminal's cursor is already there.
    d.cursor_visible = true;
    d.cursor_row = 7;
    d.cursor_col = 20;
    EXPECT_EQ(r.frame(d), "\x1b[7;20H\x1b[?12l\x1b[?25h");
    // The previous frame left the cursor at 7;20, so the glyph needs no move, and writing it
    // advances the cursor to column 21, where the display wants it. The colour is sent because the
    // last one used was 0x1F.
    put(d, 7, 20, '7', 0x70);
    d.cursor_col = 21;
    EXPECT_EQ(r.frame(d), "\x1b[0;30;47m7");
    put(d, 7, 21, '5', 0x70);
    d.cursor_col = 22;
    EXPECT_EQ(r.frame(d), "5");

    d.cursor_visible = false;
    EXPECT_EQ(r.frame(d), "\x1b[?25l");
}

TEST(Renderer, BlockCursorWhereTheFormsAskForOne) {
    Renderer r(caps_for("xterm-256color"), "harncap");
    Display d = screen_of(0x07);
    d.cursor_visible = true;
    (void)r.begin();
    const std::string underline = r.frame(d);
    EXPECT_EQ(underline.find("\x1b[2 q"), std::string::npos);
    // Only the cursor's shape changes, so the shape sequence is the whole frame.
    d.cursor_start = 0;
    d.cursor_end = 13;
    EXPECT_EQ(r.frame(d), "\x1b[2 q");
    // A null display means that there is no last frame to keep on the screen; the shape must be
    // restored even so.
    EXPECT_NE(r.end(nullptr).find("\x1b[0 q"), std::string::npos) << "the user's own shape back";
}

TEST(Renderer, LargerTerminalShowsTheScreenCentredInTheBorderColour) {
    Renderer r(caps_for("xterm-256color"), "harncap");
    // Five spare rows and twenty spare columns put two rows above the screen and ten columns to
    // its left, so it covers rows 3 to 27 and columns 11 to 90.
    r.resize(30, 100);
    Display d = screen_of(0x1F);
    put_text(d, 1, 1, "top left", 0x1F);
    put_text(d, 25, 73, "bottom", 0x4E);
    d.border = 1;
    VtScreen vt(30, 100);
    vt.write(r.begin());
    vt.write(r.frame(d));
    expect_shows(vt, d, 2, 10, "centred");
    // Besides points far out in the band, these include the cells that touch the screen: columns
    // 10 and 91 on its first row, and row 28 just below it.
    for (auto [row, col] : {std::pair{1, 1}, {2, 50}, {3, 10}, {3, 91}, {28, 100}, {30, 1}}) {
        EXPECT_EQ(vt.bg(row, col), 4) << row << "," << col;  // blue band
        EXPECT_EQ(vt.glyph(row, col), U' ');
    }
    d.border = 0;
    std::string out = r.frame(d);
    vt.write(out);
    EXPECT_EQ(vt.bg(1, 1), 0);
    EXPECT_EQ(out.find("top left"), std::string::npos) << "the screen itself is not repainted";
}

TEST(Renderer, TooSmallShowsANoticeThenRepaintsEverythingWithoutClearing) {
    Renderer r(caps_for("xterm-256color"), "houndcap");
    Display d = screen_of(0x1F);
    put_text(d, 12, 30, "Do you have a color monitor?", 0x70);
    VtScreen vt(25, 80);
    vt.write(r.begin());
    vt.write(r.frame(d));

    // The renderer and the emulator must be given the same size before the next frame, or the
    // output would be interpreted on a different grid.
    r.resize(20, 60);
    vt.resize(20, 60);
    vt.write(r.frame(d));
    EXPECT_NE(vt.text().find("houndcap needs a terminal of at least 80 x 24;"), std::string::npos)
        << vt.text();
    EXPECT_NE(vt.text().find("this one is 60 x 20. Please enlarge it."), std::string::npos);
    EXPECT_NE(vt.text().find("Drag a corner of its window, or make the font smaller."),
              std::string::npos);
    EXPECT_FALSE(vt.cursor_visible());
    EXPECT_EQ(r.frame(d), "") << "the notice stands until the size changes";

    // Here the width alone is too small. Just the start of the line is checked, since it may not
    // fit in 30 columns.
    r.resize(24, 30);
    vt.resize(24, 30);
    vt.write(r.frame(d));
    EXPECT_NE(vt.text().find("this one is 30 x"), std::string::npos) << vt.text();

    // One spare row and two spare columns: halved and rounded down, that is no row above and one
    // column to the left.
    r.resize(26, 82);
    vt.resize(26, 82);
    const std::string out = r.frame(d);
    vt.write(out);
    expect_shows(vt, d, 0, 1, "large enough again");
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << "painted over, not cleared first";
    EXPECT_EQ(out.find("\x1b[H\x1b[2J"), std::string::npos);
}

// Random screens, random changes and sizes: after every frame the emulator shows the display.
TEST(Renderer, EveryFrameLeavesTheTerminalShowingTheDisplay) {
    // The fixed seed makes a failure repeat at the same step.
    std::mt19937 rng(25);
    for (const char* term : {"xterm-256color", "linux", "rxvt-unicode"}) {
        Renderer r(caps_for(term), "harncap");
        Display d = screen_of(0x07);
        int rows = 25, cols = 80;
        VtScreen vt(rows, cols);
        vt.write(r.begin());
        for (int step = 0; step < 200; ++step) {
            // About one step in four makes 300 random writes, close to a full repaint; the others
            // change one to eight cells, where the choice between moving and rewriting matters.
            const int changes = rng() % 4 == 0 ? 300 : 1 + rng() % 8;
            for (int i = 0; i < changes; ++i) {
                const int row = 1 + rng() % 25, col = 1 + rng() % 80;
                // A few attributes, so that runs of one colour happen as on real screens.
                const uint8_t attrs[] = {0x07, 0x1F, 0x70, 0x4E, 0x0F};
                put(d, row, col, static_cast<uint8_t>(32 + rng() % 224), attrs[rng() % 5]);
            }
            // The size changes at steps 49, 99, 149 and 199, within 25 to 30 rows and 80 to 100
            // columns, so the whole screen fits each time.
            if (step % 50 == 49) {
                rows = 25 + rng() % 6;
                cols = 80 + rng() % 21;
                r.resize(rows, cols);
                vt.resize(rows, cols);
            }
            vt.write(r.frame(d));
            // The offsets must round as the renderer's centring does: 28 x 95 gives 1 row and 7
            // columns.
            expect_shows(vt, d, (rows - 25) / 2, (cols - 80) / 2,
                         (std::string(term) + " step " + std::to_string(step)).c_str(),
                         r.capabilities().colours);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(Renderer, LastCellIsLeftAloneWhereWritingItWouldScroll) {
    Capabilities caps = caps_for("xterm-256color");
    // The flag is set by hand, so the test doesn't depend on what the terminfo entry says about
    // the last column.
    caps.last_cell_scrolls = true;
    Renderer r(caps, "harncap");
    Display d = screen_of(0x1F);
    put_text(d, 1, 1, "first row", 0x1F);
    // The X differs from the blank cells around it, so a write to the corner would show up both in
    // the bytes and on the emulator.
    put(d, 25, 80, 'X', 0x1F);
    VtScreen vt(25, 80);
    vt.write(r.begin());
    const std::string frame = r.frame(d);
    vt.write(frame);
    EXPECT_EQ(vt.cells(1, 1, 9), "first row") << "nothing scrolled";
    EXPECT_EQ(vt.glyph(25, 80), U' ');
    EXPECT_EQ(frame.find('X'), std::string::npos) << "the bottom-right cell was written";
}

TEST(Renderer, EndKeepsTheLastFrameAboveThePrompt) {
    Display d = screen_of(0x07);
    // The farewell: a black screen with a light grey window on rows 10-13.
    for (int r = 10; r <= 13; ++r)
        for (int c = 8; c <= 71; ++c) put(d, r, c, ' ', 0x70);
    put_text(d, 11, 20, "Thank you for using", 0x70);
    for (const char* term : {"xterm-256color", "linux"}) {
        Renderer r(caps_for(term), "harncap");
        VtScreen vt(25, 80);
        // A line of shell output before begin() gives the first screen something to preserve and
        // leaves its cursor on row 2.
        vt.write("$ harncap\r\n");
        vt.write(r.begin());
        vt.write(r.frame(d));
        const std::string out = r.end(&d);
        vt.write(out);
        EXPECT_FALSE(vt.alternate_screen()) << term;
        EXPECT_TRUE(vt.cursor_visible()) << term;
        // The first row of the kept window. With a second screen, leaving it returns to row 2
        // below the shell line, so window rows 10 to 13 land on rows 2 to 5 and the prompt on 6.
        // On the console they land on rows 1 to 4, with the prompt on 5.
        const int first = std::string(term) == "linux" ? 1 : 2;  // a console has no second screen
        if (first == 2) {
            EXPECT_EQ(vt.cells(1, 1, 9), "$ harncap") << vt.text();
        }
        // The text was on row 11, the window's second row, hence first + 1. The blank rows above
        // the window are dropped, but its columns stay where they were.
        EXPECT_EQ(vt.cells(first + 1, 20, 19), "Thank you for using") << term << "\n" << vt.text();
        EXPECT_EQ(vt.bg(first, 8), 7) << term;
        EXPECT_EQ(vt.bg(first, 1), -1) << term << ": black margins take the terminal's own";
        EXPECT_EQ(vt.cursor_row(), first + 4) << term << ": the prompt goes below the window";
        EXPECT_EQ(vt.cursor_col(), 1);
        // The prompt's row must be back to the default foreground, or the shell would go on in the
        // window's colours.
        EXPECT_EQ(vt.fg(first + 4, 1), -1);
    }
}

}  // namespace
