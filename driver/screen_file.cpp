/*
 * Turns a screen file's text into the character and attribute bytes of one video page, and finds
 * such files by name. The parser goes through the lines once in a fixed order: legend, text rows,
 * colour rows. Text rows fill the even bytes of the image and colour rows the odd ones; the first
 * fault ends the parse with a message and no image.
 */
#include "driver/screen_file.h"

#include <cctype>
#include <map>
#include <vector>

#include "pc/cp437.h"

namespace driver {
namespace {

std::vector<std::string_view> split_lines(std::string_view s) {
    std::vector<std::string_view> lines;
    while (!s.empty()) {
        // The last line may lack its newline, and a newline at the very end adds no empty line
        // after it.
        size_t nl = s.find('\n');
        std::string_view line = s.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        s.remove_prefix(nl + 1);
    }
    return lines;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::variant<ScreenImage, std::string> parse_screen_file(std::string_view source) {
    auto lines = split_lines(source);
    std::map<char, uint8_t> legend;
    char first_key = 0;
    size_t i = 0;
    auto where = [&](size_t n) { return "line " + std::to_string(n + 1) + ": "; };

    for (; i < lines.size() && lines[i] != "text"; ++i) {
        std::string_view l = lines[i];
        // Only a # in the first column makes a comment, so "attr # 1E" still defines the key #.
        if (l.empty() || l[0] == '#') continue;
        if (l.size() < 8 || l.substr(0, 5) != "attr " || l[6] != ' ')
            return where(i) + "expected 'attr K HH' or 'text'";
        unsigned value = 0;
        for (char c : l.substr(7)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return where(i) + "attribute is not hexadecimal";
            // For 1F this gives 1, then 1 * 16 + 15 = 31.
            value = value * 16 + (std::isdigit(static_cast<unsigned char>(c))
                                      ? c - '0'
                                      : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
        }
        if (value > 0xFF) return where(i) + "attribute above FF";
        if (!first_key) first_key = l[5];
        legend[l[5]] = static_cast<uint8_t>(value);
    }
    if (i == lines.size()) return std::string("no 'text' section");
    if (legend.empty()) return std::string("no colour keys before 'text'");

    ScreenImage img;
    for (int r = 0; r < pc::kRows; ++r) {
        size_t n = i + 1 + r;
        // A line that reads just "colour" counts as the end of the text, so no text row can be
        // that word alone.
        if (n >= lines.size() || lines[n] == "colour") return where(n) + "fewer than 25 rows";
        auto bytes = pc::utf8_to_cp437(lines[n]);
        if (!bytes) return where(n) + "a character outside code page 437";
        // Measured after the conversion, when each cell is one byte; the UTF-8 line may be longer.
        if (bytes->size() > pc::kColumns) return where(n) + "more than 80 columns";
        bytes->resize(pc::kColumns, ' ');
        for (int c = 0; c < pc::kColumns; ++c)
            img.cells[(r * pc::kColumns + c) * 2] = static_cast<uint8_t>((*bytes)[c]);
    }
    // With "text" at index 4 the rows are 5 to 29, and i becomes 30.
    i += 1 + pc::kRows;
    if (i >= lines.size() || lines[i] != "colour") return where(i) + "expected 'colour'";
    for (int r = 0; r < pc::kRows; ++r) {
        size_t n = i + 1 + r;
        if (n >= lines.size()) return where(n) + "fewer than 25 colour rows";
        std::string_view l = lines[n];
        if (l.size() > pc::kColumns) return where(n) + "more than 80 colour keys";
        for (int c = 0; c < pc::kColumns; ++c) {
            // An empty line therefore gives its whole row the key of the first legend line.
            char key = c < static_cast<int>(l.size()) ? l[c] : first_key;
            auto it = legend.find(key);
            if (it == legend.end()) return where(n) + "unknown colour key '" + key + "'";
            img.cells[(r * pc::kColumns + c) * 2 + 1] = it->second;
        }
    }
    for (size_t n = i + 1 + pc::kRows; n < lines.size(); ++n)
        if (!lines[n].empty()) return where(n) + "text after the colour rows";
    return img;
}

const EmbeddedScreen* ScreenShelf::find(std::string_view name) const {
    // The loop copies the span, not its entries, so the pointer returned stays good after the
    // loop.
    for (ScreenTable table : tables_)
        for (const EmbeddedScreen& s : table)
            if (same_name(s.name, name)) return &s;
    return nullptr;
}

}  // namespace driver
