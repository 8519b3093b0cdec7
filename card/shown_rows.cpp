/*
 * Looks for each shown row by binary search on its line number and, if other bytes are there now,
 * by a scan for its bytes. The result holds indexes into the present rows, in the order of the
 * rows asked for; one row that cannot be placed discards them all.
 */
#include "card/shown_rows.h"

#include <algorithm>

namespace card {

std::variant<std::vector<size_t>, std::string> find_shown_rows(const RowsNow& now,
                                                               std::span<const ShownRow> shown) {
    std::vector<size_t> found;
    for (const ShownRow& row : shown) {
        // The rows are in the order of their lines: the one at the row's line, if any.
        size_t low = 0, high = now.count;
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if (now.row(mid).line < row.line)
                low = mid + 1;
            else
                high = mid;
        }
        if (low < now.count) {
            const ShownRow at = now.row(low);
            if (at.line == row.line && at.bytes == row.bytes) {
                found.push_back(low);
                continue;
            }
        }
        size_t alike = 0, where = 0;
        for (size_t i = 0; i < now.count; ++i)
            if (now.row(i).bytes == row.bytes) {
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
