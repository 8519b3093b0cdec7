#include "card/shown_rows.h"

#include <algorithm>

namespace card {

std::variant<std::vector<size_t>, std::string> find_shown_rows(std::span<const ShownRow> now,
                                                               std::span<const ShownRow> shown) {
    std::vector<size_t> found;
    for (const ShownRow& row : shown) {
        const auto at = std::lower_bound(now.begin(), now.end(), row.line,
                                         [](const ShownRow& r, int line) { return r.line < line; });
        if (at != now.end() && at->line == row.line && at->bytes == row.bytes) {
            found.push_back(static_cast<size_t>(at - now.begin()));
            continue;
        }
        size_t alike = 0, where = 0;
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i].bytes == row.bytes) {
                where = i;
                ++alike;
            }
        if (alike != 1)
            return std::string(
                "the row has been changed on the card meanwhile; the board shows it as it is now");
        found.push_back(where);
    }
    return found;
}

}  // namespace card
