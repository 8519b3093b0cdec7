#include "pc/vt/glyphs.h"

#include <string_view>

#include "pc/cp437.h"

namespace pc {
namespace {

// 0-31: the symbols of the control range.
constexpr std::string_view kLow =
    " @@*****#o#oodd*"
    "><|!PS_|^v><L-^v";
// 128-255: letters without their accents, lines and corners as | - = +, shades and blocks.
constexpr std::string_view kHigh =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    ".:#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
static_assert(kLow.size() == 32 && kHigh.size() == 128);

}  // namespace

char ascii_glyph(uint8_t code) {
    if (code >= 32 && code < 127) return static_cast<char>(code);
    if (code < 32) return kLow[code];
    if (code == 127) return '^';  // the house
    return kHigh[code - 128];
}

void append_glyph(std::string& out, uint8_t code, bool utf8) {
    if (code >= 32 && code < 127)  // the same in every character set; most of a screen
        out += static_cast<char>(code);
    else if (utf8)
        append_utf8(out, cp437_to_unicode(code));
    else
        out += ascii_glyph(code);
}

}  // namespace pc
