// Random animals typed into each real program on a pseudo-terminal, then the same entries
// written as a card and rated with --rate: the two must give every animal the same rating.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/pty_terminal.h"
#include "support/text_files.h"

namespace {

using testing_support::slurp;

using testing_support::ChildProcess;
using testing_support::PtyTerminal;

// One animal: the keys that type it in after the entry screen opens, and its card row.
struct Typed {
    std::string name;
    std::string keys;
    std::map<std::string, std::string> row;
};

using Random = std::mt19937;

int between(Random& r, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(r);
}
// Both bounds of between() are included, hence the size less one; the set must not be empty.
char pick(Random& r, std::string_view from) {
    return from[static_cast<size_t>(between(r, 0, static_cast<int>(from.size()) - 1))];
}

// A number field: one digit waits for Enter, a full field moves on by itself.
std::string number_keys(int value, int width) {
    // With a width of 2, 7 is typed as "7" and Enter, while 12 is typed bare: an Enter after a
    // full field would reach the next one.
    const std::string digits = std::to_string(value);
    return static_cast<int>(digits.size()) == width ? digits : digits + "\r";
}

// m:ss:f from fifths of a second, as the card and the screen's picture write it.
std::string time_text(int fifths) {
    // For example, 523 fifths give 523 / 300 = 1 minute, 104 % 60 = 44 seconds and 3 fifths:
    // "1:44:3". Below ten minutes this leaves exactly four digits for time_keys.
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%d", fifths / 300, fifths / 5 % 60, fifths % 5);
    return text;
}
std::string time_keys(const std::string& text) {
    std::string keys;
    for (char c : text)
        if (c != ':') keys += c;
    return keys;  // the field is full after the fourth digit
}
int fifths(int m, int s) {
    return (m * 60 + s) * 5;
}

Typed random_horse(Random& r, int n) {
    Typed h;
    // The number keeps names distinct within a card, which matters because the two sets of ratings
    // are matched by name.
    h.name = "HORSE " + std::to_string(n) + " " + std::string(1, pick(r, "ABCDEFGHKLMNPRSTW"));
    const int post_last = between(r, 1, 18), post_this = between(r, 1, 18);
    // The half runs from 250 to 400 fifths (0:50:0 to 1:20:0) and the final from 510 to 720, so
    // the final is always the slower time.
    const std::string half = time_text(between(r, fifths(0, 50), fifths(1, 20)));
    const std::string final = time_text(between(r, fifths(1, 42), fifths(2, 24)));
    const int lengths = between(r, 0, 99), parked = between(r, 0, 4);
    const char driver_last = pick(r, "YN"), driver_this = pick(r, "YN"), move = pick(r, "UDS");
    // Above post 8 the screen asks whether it is the second tier.
    auto tier = [&](int post, std::string& keys) -> std::string {
        // Up to post 8 there is no question, so no key is added and the card's cell stays empty.
        // Above it, one draw decides both the key and the cell, which keeps the two in agreement.
        if (post <= 8) return "";
        const bool second = between(r, 0, 1) == 1;
        keys += second ? "y" : "n";
        return second ? "2" : "1";
    };
    // The keys must follow the screen's order of fields. Each tier answer is appended right after
    // its own post, so the calls to tier() cannot be moved or merged.
    h.keys = h.name + "\r" + number_keys(post_last, 2);
    const std::string tier_last = tier(post_last, h.keys);
    h.keys += number_keys(post_this, 2);
    const std::string tier_this = tier(post_this, h.keys);
    h.keys += time_keys(half) + time_keys(final) + number_keys(lengths, 2) +
              std::to_string(parked) + driver_last + driver_this + move;
    // The order here is free: the map sorts by column name, and the card's header is written from
    // the same sorted keys.
    h.row = {{"horse_name", h.name},
             {"post_last", std::to_string(post_last)},
             {"tier_last", tier_last},
             {"post_this", std::to_string(post_this)},
             {"tier_this", tier_this},
             {"half_time", half},
             {"final_time", final},
             {"lengths_gained", std::to_string(lengths)},
             {"parked_out", std::to_string(parked)},
             {"driver_last", std::string(1, driver_last)},
             {"driver_this", std::string(1, driver_this)},
             {"class_move", std::string(1, move)}};
    return h;
}

Typed random_dog(Random& r, int n) {
    Typed d;
    d.name = std::to_string(between(r, 1, 9)) + " DOG " + std::to_string(n);
    char speed[32];
    std::snprintf(speed, sizeof speed, "%d.%02d", between(r, 26, 59), between(r, 0, 99));
    const int last_class = between(r, 1, 7), tonight = between(r, 1, 7), box = between(r, 1, 9);
    // The second count is drawn from what the first leaves of six: 4 inside allows 0 to 2 outside.
    const int inside = between(r, 0, 6), outside = between(r, 0, 6 - inside);
    int turns[4];
    for (int& t : turns) t = between(r, 1, 9);
    const char favourite = pick(r, "YN"), kennel = pick(r, "YN");
    // The whole part always has two digits, so the point is at index 2: "31.07" is typed as 3107.
    std::string speed_keys = speed;
    speed_keys.erase(2, 1);
    // Only the name needs Enter. Every later field gets its full number of digits and moves on by
    // itself.
    d.keys = d.name + "\r" + speed_keys + std::to_string(last_class) + std::to_string(tonight) +
             std::to_string(box) + std::to_string(inside) + std::to_string(outside);
    for (int t : turns) d.keys += std::to_string(t);
    d.keys += std::string(1, favourite) + kennel;
    d.row = {{"dog_name", d.name},
             {"last_speed", speed},
             {"last_class", std::to_string(last_class)},
             {"tonight_class", std::to_string(tonight)},
             {"box", std::to_string(box)},
             {"inside_remarks", std::to_string(inside)},
             {"outside_remarks", std::to_string(outside)},
             {"first_turn_1", std::to_string(turns[0])},
             {"first_turn_2", std::to_string(turns[1])},
             {"first_turn_3", std::to_string(turns[2])},
             {"first_turn_4", std::to_string(turns[3])},
             {"beaten_favourite", std::string(1, favourite)},
             {"top_kennel", std::string(1, kennel)}};
    return d;
}

// What differs between the two programs, so that one test body can drive both. The texts are
// searched for on the screen and must match it to the letter.
struct Program {
    const char* name;
    const char* binary;
    std::function<Typed(Random&, int)> make;
    std::string menu, entry_screen;  // a text of the main menu, of the open entry screen
    std::string through;             // the question after Esc, answered Y
    std::string rating_text, another;
};

const Program kPrograms[] = {
    {"harncap", HARNCAP_BIN, random_horse, "1. Handicap a Horse", "Name of the horse",
     "Are you through with this horse? (Y/N)", "The rating of this horse is ",
     "Handicap another Horse? (Y/N)"},
    {"houndcap", HOUNDCAP_BIN, random_dog, "1. Handicap a Dog", "Dog's number and name",
     "Is this information correct? (Y/N)", "The rating of this dog is ",
     "Handicap another dog? (Y/N)"},
};

// GoogleTest finds this by argument type and prints the name where it would otherwise dump the
// struct's bytes.
void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}

// The card's text: a header from the first row's columns, then the rows, all in race 1.
std::string card_text(const std::vector<Typed>& animals) {
    // The header names the columns of the first animal only, so every animal must have the same
    // set; the maps' sorting then lines the values up under it.
    std::string text = "race";
    for (const auto& [column, value] : animals.front().row) text += "," + column;
    text += "\n";
    for (const Typed& a : animals) {
        text += "1";
        for (const auto& [column, value] : a.row) text += "," + value;
        text += "\n";
    }
    return text;
}

// name -> rating from --rate's CSV: race,rank,name,rating,behind,...
std::map<std::string, int> ratings_from_csv(const std::string& csv) {
    std::map<std::string, int> ratings;
    std::istringstream lines(csv);
    std::string line;
    bool header = true;
    while (std::getline(lines, line)) {
        // Warnings are dropped before the header is looked for, or one printed first would be
        // taken for the header and the real header read as an animal.
        if (line.find(": warning: ") != std::string::npos) continue;  // from standard error
        if (std::exchange(header, false)) continue;
        std::vector<std::string> cells;
        std::stringstream fields(line);
        // A plain split at commas is enough because the generated names contain neither commas nor
        // quotes.
        for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
        if (cells.size() >= 5) ratings[cells[2]] = std::stoi(cells[4]);  // after the post
    }
    return ratings;
}

class CardRating : public ::testing::TestWithParam<Program> {};

TEST_P(CardRating, RandomEntriesTypedInRateAsTheCardRatesThem) {
    const Program& p = GetParam();
    // Fixed seeds make a failure repeatable. Each one gives a card of five animals.
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random random(seed);
        std::vector<Typed> animals;
        for (int n = 1; n <= 5; ++n) animals.push_back(p.make(random, n));

        // Filled from the terminal session, then compared whole with what the card run gives.
        std::map<std::string, int> on_screen;
        {
            PtyTerminal t(p.binary, {.args = {"--no-title", "--colour"}});
            ASSERT_TRUE(t.wait_text(p.menu)) << t.screen_text();
            t.send("1");
            for (size_t i = 0; i < animals.size(); ++i) {
                // Each step waits for its text before sending, so that keys do not arrive ahead of
                // the screen meant to take them.
                ASSERT_TRUE(t.wait_text(p.entry_screen)) << t.screen_text();
                // The whole entry goes in one burst, and the Esc at its end brings up the question
                // awaited next.
                t.send(animals[i].keys + "\x1b");
                ASSERT_TRUE(t.wait_text(p.through)) << animals[i].keys << "\n" << t.screen_text();
                t.send("Y");
                ASSERT_TRUE(t.wait_text(p.another)) << animals[i].keys << "\n" << t.screen_text();
                // The question about another animal has been seen by now, so the rating is looked
                // for only once this entry is through.
                const std::string row = t.row(19);
                const size_t at = row.find(p.rating_text);
                ASSERT_NE(at, std::string::npos) << t.screen_text();
                // stoi stops at the first character that is no digit, so whatever follows the
                // number on the row does no harm.
                on_screen[animals[i].name] = std::stoi(row.substr(at + p.rating_text.size()));
                // After the last animal "n" leads back to the main menu, from which the program is
                // ended.
                t.send(i + 1 < animals.size() ? "y" : "n");
            }
            ASSERT_TRUE(t.wait_text(p.menu)) << t.screen_text();
            t.send("4");
            EXPECT_EQ(t.wait_exit(), 0);
        }

        std::string dir_path = testing_support::scratch_template("card_rating_");
        // mkdtemp writes the folder's name over the X's in this string's own buffer, so dir_path
        // must stay alive and unchanged while dir is used.
        char* dir = dir_path.data();
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string card = std::string(dir) + "/card.csv", out = std::string(dir) + "/out";
        // The temporary stream closes at the end of this statement, so the card is complete on
        // disk before the program is started.
        std::ofstream(card) << card_text(animals);
        ChildProcess rate({p.binary, "--rate", card, "--format", "csv"}, {}, out);
        ASSERT_EQ(rate.wait(10), 0) << slurp(out);
        // Comparing whole maps also catches an animal missing from either side, not just a
        // differing rating.
        EXPECT_EQ(ratings_from_csv(slurp(out)), on_screen) << card_text(animals);
        // rmdir removes only an empty folder, so both files go first.
        unlink(card.c_str());
        unlink(out.c_str());
        rmdir(dir);
    }
}

// The suffix makes each case appear under its program's name instead of a bare index; GoogleTest
// requires these names to be unique.
INSTANTIATE_TEST_SUITE_P(BothPrograms, CardRating, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
