/*
 * Turns a PC attribute byte into a Look, and a Look into the bytes that set it on a terminal.
 * look_of and border_look choose by colour depth between colour numbers and plain attributes; sgr
 * then writes whichever are set, in ANSI colour order unless direct RGB is sent. Nothing is kept
 * between calls.
 */
#include "pc/vt/styles.h"

namespace pc {

Look look_of(uint8_t attr, bool blink_enabled, bool monochrome, ColourDepth depth) {
    const int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    Look look;
    if ((attr & 0x80) && blink_enabled) look.blink = true;
    // Without blinking 0x9F is white on bright blue (9); with it, blinking white on blue (1).
    if ((attr & 0x80) && !blink_enabled) bg |= 8;  // the bright backgrounds

    if (monochrome || depth == ColourDepth::None) {
        // The monochrome adapter: black on black shows nothing, a light grey background is
        // reverse video, foreground 1 is underlined, and the intensity bit is bright.
        if ((attr & 0x77) == 0) {
            // sgr writes nothing for this flag, so the caller must blank the character. The mask
            // leaves out bits 3 and 7, so 0x08 and 0x80 are invisible too.
            look.invisible = true;
            look.blink = false;
            return look;
        }
        if ((bg & 7) == 7)
            look.reverse = true;
        else if ((fg & 7) == 1)
            look.underline = true;
        look.bold = (fg & 8) != 0;
        return look;
    }
    look.fg = fg;
    look.bg = bg;
    if (depth == ColourDepth::Eight) {
        if (fg & 8) look.bold = true;
        look.fg = fg & 7;
        look.bg = bg & 7;
    }
    return look;
}

Look border_look(uint8_t border, bool monochrome, ColourDepth depth) {
    Look look;
    if (monochrome || depth == ColourDepth::None) return look;
    look.fg = 7;
    look.bg = depth == ColourDepth::Eight ? border & 7 : border & 15;
    return look;
}

namespace {

void colour_parameter(std::string& out, int bios, bool foreground, ColourDepth depth) {
    if (depth == ColourDepth::Direct) {
        const Rgb& c = kCgaColours[bios & 15];
        out += foreground ? ";38;2;" : ";48;2;";
        out += std::to_string(c.r) + ';' + std::to_string(c.g) + ';' + std::to_string(c.b);
        return;
    }
    const int ansi = ansi_colour(bios);
    // ansi already holds the 8 of a bright colour, hence the subtraction: BIOS 12 is ANSI 9, and
    // 82 + 9 gives 91.
    const int base = ansi < 8 ? (foreground ? 30 : 40) : (foreground ? 90 - 8 : 100 - 8);
    out += ';' + std::to_string(base + ansi);
}

}  // namespace

std::string sgr(const Look& look, const Capabilities& caps) {
    if (caps.ansi_sgr) {
        // The leading 0 resets, so nothing of the previous look lingers; each later parameter
        // brings its own semicolon.
        std::string out = "\x1b[0";
        if (look.bold && !caps.bold.empty()) out += ";1";
        if (look.underline && !caps.underline.empty()) out += ";4";
        if (look.blink && !caps.blink.empty()) out += ";5";
        if (look.reverse && !caps.reverse.empty()) out += ";7";
        if (look.fg >= 0) colour_parameter(out, look.fg, true, caps.colours);
        if (look.bg >= 0) colour_parameter(out, look.bg, false, caps.colours);
        return out + 'm';
    }
    std::string out = caps.sgr0;
    if (look.bold) out += caps.bold;
    if (look.underline) out += caps.underline;
    if (look.blink) out += caps.blink;
    if (look.reverse) out += caps.reverse;
    if (look.fg >= 0) out += expand(caps, caps.set_fg, ansi_colour(look.fg));
    if (look.bg >= 0) out += expand(caps, caps.set_bg, ansi_colour(look.bg));
    return out;
}

}  // namespace pc
