// The rule by which the race board's change finds its row again in a card another program may
// have changed since the board read it.
#include "card/shown_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using card::ShownRow;

std::variant<std::vector<size_t>, std::string> find(const std::vector<ShownRow>& now,
                                                    const std::vector<ShownRow>& shown) {
    // The card is passed as a row count and a function that reads one row by index. The results
    // are indices into the current rows, not line numbers.
    return card::find_shown_rows({now.size(), [&](size_t i) { return now[i]; }}, shown);
}

TEST(ShownRows, ARowIsFoundAtItsLineElseAsTheOnlyOneWithItsBytes) {
    const std::vector<ShownRow> card = {{"A", 2}, {"B", 3}, {"C", 4}, {"B", 5}};
    struct Case {
        const char* what;
        std::vector<ShownRow> now;
        std::vector<ShownRow> shown;
        std::vector<size_t> found;  // empty: refused
    } const cases[] = {
        {"at its line", card, {{"C", 4}}, {2}},
        {"at its line, though another row has its bytes", card, {{"B", 5}}, {3}},
        {"moved down by a row put in above it", {{"X", 2}, {"A", 3}, {"B", 4}}, {{"A", 2}}, {1}},
        {"moved up by a row taken out above it", {{"B", 2}, {"C", 3}}, {{"C", 4}}, {1}},
        {"changed: nowhere", {{"A", 2}, {"B2", 3}}, {{"B", 3}}, {}},
        {"moved, and there twice", {{"X", 2}, {"B", 3}, {"B", 4}}, {{"B", 9}}, {}},
        {"several at once", card, {{"A", 2}, {"C", 4}}, {0, 2}},
        {"several, one changed", card, {{"A", 2}, {"D", 4}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = find(c.now, c.shown);
        // One row that cannot be placed refuses the whole request: with A unchanged and D gone, no
        // index is returned for A. A row whose line no longer matches is also refused when two
        // others have its bytes, as neither can be preferred.
        if (c.found.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::string>(got));
            EXPECT_NE(std::get<std::string>(got).find("changed on the card meanwhile"),
                      std::string::npos);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::vector<size_t>>(got));
            EXPECT_EQ(std::get<std::vector<size_t>>(got), c.found);
        }
    }
}

}  // namespace
