#pragma once
// Text in lines of a width, broken between words, for the notices a back end shows in place
// of the screen.
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// The words of `text` (split at blanks) in lines of at most `width` characters; a word longer
// than a line is cut.
std::vector<std::string> wrapped(std::string_view text, int width);

// What a screen of `cols` x `rows` shows while it is too small for the PC's 80 x `least_rows`:
// the request to enlarge it, with `hint` (how) after it, in lines of at most `cols`.
std::vector<std::string> enlarge_request(std::string_view program, std::string_view screen,
                                         int least_rows, int rows, int cols,
                                         std::string_view hint = {});

}  // namespace pc
