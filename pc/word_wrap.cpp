/*
 * Fills lines greedily, word by word, and builds the request to enlarge the screen from separately
 * wrapped pieces, so each piece starts on a new line and an empty hint adds none.
 */
#include "pc/word_wrap.h"

#include <algorithm>

#include "pc/display.h"

namespace pc {

std::vector<std::string> wrapped(std::string_view text, int width) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        // The 1 is the joining blank: at width 10, a line of 5 and a word of 4 make exactly 10 and
        // still fit.
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) lines.push_back(line);
    // A word too long for the width has a line to itself by now, so only its own tail is lost. The
    // max keeps a negative width from becoming a huge size.
    for (auto& l : lines)
        if (static_cast<int>(l.size()) > width) l.resize(std::max(width, 0));
    return lines;
}

std::vector<std::string> enlarge_request(std::string_view program, std::string_view screen,
                                         int least_rows, int rows, int cols,
                                         std::string_view hint) {
    std::vector<std::string> lines =
        wrapped(std::string(program) + " needs " + std::string(screen) + " of at least " +
                    std::to_string(kColumns) + " x " + std::to_string(least_rows) + ";",
                cols);
    for (auto& l : wrapped("this one is " + std::to_string(cols) + " x " + std::to_string(rows) +
                               ". Please enlarge it.",
                           cols))
        lines.push_back(std::move(l));
    for (auto& l : wrapped(hint, cols)) lines.push_back(std::move(l));
    return lines;
}

}  // namespace pc
