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
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// The screen files of one folder, compiled in: each folder that shows screens has a table of
// its own (cmake/screens.cmake), so that two programs' files never share one list of names.
using ScreenTable = std::span<const EmbeddedScreen>;

// The screens a program can show: its own tables, looked through in order.
class ScreenShelf {
  public:
    ScreenShelf(std::initializer_list<ScreenTable> tables) : tables_(tables) {}

    // The screen file with this name (upper and lower case name the same file) in the first
    // table that has one, if any has.
    const EmbeddedScreen* find(std::string_view name) const;
    const std::vector<ScreenTable>& tables() const { return tables_; }

  private:
    std::vector<ScreenTable> tables_;
};

}  // namespace driver
