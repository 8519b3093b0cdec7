#pragma once
// Screen files: an 80 x 25 layout as readable text, with a colour layer beside it.
//
//   # comment
//   attr . 1F          one legend line per colour key: the key, then the attribute in hex
//   attr # 1E
//   text
//   ...25 lines of the layout in UTF-8 (code page 437 glyphs), at most 80 characters each...
//   colour
//   ...25 lines of colour keys, one per cell; a short line goes on in the first key...
//
// Short text lines are padded with blanks, so trailing blanks need not be kept in the file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "pc/display.h"

namespace driver {

struct ScreenImage {
    std::array<uint8_t, pc::kPageBytes> cells{};  // as in video memory
};

// The image, or a message naming the line at fault.
std::variant<ScreenImage, std::string> parse_screen_file(std::string_view source);

struct EmbeddedScreen {
    std::string_view name;    // the file name without ".scr", as it was spelt on disk
    std::string_view source;  // the file's text
};

// The screen files compiled into the program.
const EmbeddedScreen* embedded_screens_begin();
const EmbeddedScreen* embedded_screens_end();

// The screen file with this name (upper and lower case name the same file), if there is one.
const EmbeddedScreen* find_screen(std::string_view name);

}  // namespace driver
