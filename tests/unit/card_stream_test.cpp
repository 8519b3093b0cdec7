// --rate's streaming path against the whole-card one: random cards of both programs (scratched
// rows, morning lines, ties, races spread over the file, long names, every line end, a byte
// order mark, bad values, quotes out of place) read by read_card and format_card, and by the
// stream in pieces of any size and by rate_file, must give the same bytes and messages; the
// CSV reader's split lines against libcsv's; the hand-written JSON against nlohmann's dump; the
// twins found by sorting against every pair.
#include "card/card_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "card/card_output.h"
#include "card/card_writer.h"
#include "card/csv_table.h"
#include "card/race_card.h"
#include "card/rate_file.h"
#include "harness/horse_card.h"
#include "hound/dog_card.h"
#include "support/every_program.h"
#include "support/race_night.h"
#include "support/text_files.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Both ends are included, and low must not be above high. The distribution is made afresh for each
// draw, so the engine passed in is the only state and a test's seed fixes its whole sequence of
// draws.
int pick(std::mt19937& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}
// The draw is from 0 up to but not including 1, so a p of 0.0 is never true. It takes from the
// engine even then, but a call skipped by && or || takes nothing, so reordering such a condition
// changes the cards that follow.
bool chance(std::mt19937& random, double p) {
    return std::uniform_real_distribution<double>(0, 1)(random) < p;
}
// Returns a reference into the array it was given. With a braced list that array dies at the end
// of the full statement, so callers copy the result at once, as `end` and `scale` below do.
// Repeating an item in the list is how it is made likelier.
template <typename T, size_t N>
const T& one_of(std::mt19937& random, const T (&items)[N]) {
    return items[pick(random, 0, static_cast<int>(N) - 1)];
}

// A text with a comma, a quote, a CR or an LF must be quoted, its quotes doubled: Q"7 becomes
// "Q""7". One in twenty of the rest is quoted without need, so that readers meet quotes round
// plain values too.
std::string csv_quoted(const std::string& text, std::mt19937& random) {
    if (text.find_first_of(",\"\r\n") == std::string::npos && !chance(random, 0.05)) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// A card as people and programs write them, good or not.
// A card of up to `most_fields` fields (of eight starters or so); with `slips`, any of them bad.
std::string random_card(const card::CardRules& rules, std::mt19937& random, int most_fields = 6,
                        bool slips = true) {
    // Allows bad values and broken structure, but does not promise a refusal: each slip below has
    // its own chance, and some of kGarbage is good in some columns, such as an empty price. The
    // expected outcome therefore comes from read_card and not from this flag.
    const bool bad = slips && chance(random, 0.25);
    constexpr const char* kRaces[] = {"1",    "2",  " 3",   "3", "Heat 1, final",
                                      "Q\"7", "R9", "race", "4", "\xC3\xA9t\xC3\xA9"};
    // Three of the twelve are empty, so a quarter of the morning lines are blank. The odds column
    // draws from the list only three times in ten, which leaves about 22 in 100 of its cells
    // filled.
    constexpr const char* kLines[] = {"",    "",     "",    "5-2",  "3.50", "EVEN",
                                      "9/2", "99-1", "1-9", "2.00", "7-2",  "1000.00"};
    // Two of the eight mean scratched, in either case of the letter, so about a quarter of the
    // entrants are out.
    constexpr const char* kScratched[] = {"", "", "", "", "N", "Y", "y", "n"};
    // Besides wrong words and ranges these hold an escape sequence, a byte that is not UTF-8, a C1
    // control in UTF-8 and a whole number too large for a signed 64-bit integer, since messages
    // may have to quote such values.
    constexpr const char* kGarbage[] = {"",
                                        "zz",
                                        "99",
                                        "\x1b[2J",
                                        "\xff",
                                        "-1",
                                        "1:99:9",
                                        "Y",
                                        "\"",
                                        "  ",
                                        "\xC2\x9B",
                                        "0",
                                        "12345678901234567890"};
    // One item a row: the race's name, then the row's values as column and value pairs. The header
    // is drawn later and the values are looked up by column name, so nothing depends on the order
    // of the pairs but the positions used while building them.
    std::vector<std::pair<std::string, Values>> rows;
    // A bad card may have no rows at all. Otherwise a small card has from 1 to most_fields fields
    // and a large one at least half of them: 2400 gives 1200 to 2400, so that a test asking for a
    // large card gets one.
    const int fields = pick(random, bad ? 0 : most_fields > 6 ? most_fields / 2 : 1, most_fields);
    for (int f = 0; f < fields; ++f) {
        // Now and then a race far larger than a field, its posts given twice.
        const int size = chance(random, 0.1) ? pick(random, 25, 40) : pick(random, 1, 8);
        // A large card's races of a few fields each, as a meeting's are.
        const std::string race =
            one_of(random, kRaces) + (most_fields > 6 ? " " + std::to_string(f / 4) : "");
        // Fields are drawn eight starters at a time, so a race of 30 is made of draws of 8, 8, 8
        // and 6.
        for (int done = 0; done < size; done += 8) {
            auto field = testing_support::draw_field(rules, std::min(8, size - done), random);
            // The code relies on the name being the first value of a drawn starter. The
            // replacements are tried in turn and a later one wins, so a name set to Twin may still
            // end up empty.
            for (Values& v : field) {
                if (chance(random, 0.05)) v[0].second = "A LONG NAME FOR THE CARD LIST";
                if (chance(random, 0.05)) v[0].second = "Twin";
                if (chance(random, 0.05)) v[0].second = "TWIN";
                if (chance(random, 0.03)) v[0].second = "";
                if (chance(random, 0.05))
                    v[0].second =
                        "\xC3\x89"
                        "CLAIR D'\xC3\x85SA";
                // The five columns pushed from here must keep their order: odds, scratched,
                // morning_line, finish, win_odds. The lines below find them by their distance from
                // the end.
                v.push_back({"odds", chance(random, 0.3) ? one_of(random, kLines) : ""});
                v.push_back({"scratched", one_of(random, kScratched)});
                v.push_back({"morning_line", one_of(random, kLines)});
                // The last value at this point is the morning line, so a finish is drawn only for
                // a starter without one, and then half the time. Finishes are drawn apart from
                // each other and may repeat within a race.
                const bool out = v.back().second.empty() && chance(random, 0.5);
                v.push_back({"finish", out ? std::to_string(pick(random, 1, 8)) : ""});
                v.push_back({"win_odds", chance(random, 0.2) ? "4.20" : ""});
                // With all five pushed, size() - 4 is scratched and size() - 2 is finish: a
                // scratched starter is given no finishing place.
                if (v[v.size() - 4].second == "Y" || v[v.size() - 4].second == "y")
                    v[v.size() - 2].second.clear();
                rows.push_back({race, v});
                // A tie: the same entrant again under another name.
                if (chance(random, 0.1) && (slips || rows.back().second[0].second.size() < 26)) {
                    // Only the name changes, so the copy has the same points and post. Without
                    // slips a name of 26 bytes or more is not copied: the 29 bytes of the long
                    // name above would grow to 32, while a name of 25 grows to 28.
                    rows.push_back(rows.back());
                    rows.back().second[0].second += " II";
                }
            }
        }
    }
    // Races spread over the file.
    if (chance(random, 0.5)) std::shuffle(rows.begin(), rows.end(), random);
    std::vector<std::string> header = {"race"};
    // The columns come from the first row, all rows being built alike. A card without rows still
    // needs a header, so one starter is drawn just for its column names.
    const Values shape =
        rows.empty() ? testing_support::draw_field(rules, 1, random)[0] : rows.front().second;
    // A column can be left out only when slips are allowed, its name has an underscore and it is
    // not among rules.columns. That covers morning_line and win_odds, for example, while odds,
    // scratched and finish stay in.
    for (const auto& [column, value] : shape)
        // A column left out: without a tier, a post of 9 or more is refused.
        if (!slips || column.find('_') == std::string::npos || !chance(random, 0.2) ||
            std::find(rules.columns.begin(), rules.columns.end(), column) != rules.columns.end())
            header.push_back(column);
    // Must come before the shuffle, while race is still known to be the first column.
    if (chance(random, 0.2)) header.erase(header.begin());  // every row race 1
    std::shuffle(header.begin(), header.end(), random);
    // No row has a value under this name, so its cells are written empty, and only the header can
    // be at fault. The same lookup leaves the cells under notes and under the two unnamed columns
    // empty.
    if (bad && chance(random, 0.1)) header.push_back("bogus");
    // After the shuffle the last column is a random one, or the bogus one just added, so this may
    // remove a column the program needs.
    if (bad && chance(random, 0.05)) header.pop_back();
    // A spreadsheet's own column, and its empty cells after the last.
    if (chance(random, 0.1)) header.push_back("notes");
    if (chance(random, 0.1)) header.insert(header.end(), {"", ""});
    // LF half the time, CR LF and a lone CR a quarter each. One end is used for the whole card.
    const std::string end = one_of(random, {"\n", "\n", "\r\n", "\r"});
    std::string text = chance(random, 0.2) ? "\xEF\xBB\xBF" : "";
    for (size_t i = 0; i < header.size(); ++i) text += (i ? "," : "") + header[i];
    for (auto& [race, values] : rows) {
        // The line end goes before each row and not after it, so that the card's last line can be
        // left without one further down.
        text += end;
        if (chance(random, 0.03)) text += end;  // a blank line
        // At most one value in a row is spoiled. It may belong to a column that the header leaves
        // out, and then the card does not show it.
        if (bad && chance(random, 0.15))
            values[pick(random, 0, static_cast<int>(values.size()) - 1)].second =
                one_of(random, kGarbage);
        std::vector<std::string> fields;
        for (const std::string& column : header) {
            if (column == "race") {
                fields.push_back(race);
                continue;
            }
            std::string value;
            for (const auto& [c, v] : values)
                if (c == column) value = v;
            fields.push_back(value);
        }
        // A row one field shorter than the header.
        if (bad && chance(random, 0.03)) fields.pop_back();
        for (size_t i = 0; i < fields.size(); ++i)
            text += (i ? "," : "") + csv_quoted(fields[i], random);
    }
    if (chance(random, 0.8)) text += end;
    // The opening quote takes in everything to the end of the text, so the reader can find the
    // fault only when the input is finished.
    if (bad && chance(random, 0.05)) text += "\"never closed," + end;
    // The place is counted in bytes, so the quote may land in a field, in the header, or between
    // the CR and the LF of a line end.
    if (bad && chance(random, 0.03)) text.insert(text.size() / 2, "x\"y");
    return text;
}

const std::vector<const card::CardRules*> kRules = testing_support::every_card_rules();
// The order matters: Expected::outputs is indexed by it, and the test of large cards counts lines
// in outputs[1], which must stay the CSV.
constexpr card::Format kFormats[] = {card::Format::text, card::Format::csv, card::Format::json};

// What the whole-card path gives: the messages, the card in each format, the exit status.
struct Expected {
    // The faults alone for a refused card, or else the races' warnings in the order of the races.
    std::vector<std::string> messages;
    std::vector<std::string> outputs;  // by kFormats, none for a refused card
    // Stays 0 for a rated card, warnings or not, and becomes kExitDataError for a refused one.
    int status = 0;
};

// The yardstick for the streaming tests. read_card returns either the faults or the races. On
// faults this returns early with no outputs, so callers must look at status before they index
// outputs.
Expected whole_card(const std::string& text, const card::CardRules& rules,
                    const odds::Weights* weights = nullptr) {
    Expected e;
    auto card = card::read_card(text, "(standard input)", rules, card::Entrants::needed, weights);
    if (auto* faults = std::get_if<std::vector<std::string>>(&card)) {
        e.messages = *faults;
        e.status = card::kExitDataError;
        return e;
    }
    const auto& races = std::get<std::vector<card::Race>>(card);
    for (const card::Race& race : races)
        e.messages.insert(e.messages.end(), race.warnings.begin(), race.warnings.end());
    for (card::Format f : kFormats)
        e.outputs.push_back(card::format_card(f, races, rules, rules.default_scale, weights));
    return e;
}

// The user's weights now and then: a card's weights from -10 to 10 by thousandths.
std::optional<odds::Weights> random_weights(const card::CardRules& rules, std::mt19937& random) {
    // Seven times in ten there are no weights, which the callers pass on as a null pointer.
    if (!chance(random, 0.3)) return std::nullopt;
    odds::Weights w;
    // One weight for each factor, in the order of rules.factors, since the two lists are matched
    // by position.
    for (size_t k = 0; k < rules.factors.size(); ++k)
        w.thousandths.push_back(pick(random, -odds::kLargestWeight, odds::kLargestWeight));
    return w;
}

// A file for rate_file's standard input, output or errors, each use after the one before.
struct Captured {
    // May be null when no file could be made. Only the destructor checks for that, so a test must
    // assert on it before calling the rest. The destructor closes the file, so one Captured must
    // stay its only owner.
    std::FILE* file = testing_support::temporary_file();
    // Where the current use begins. The file is never cut back: if the uses so far wrote 500
    // bytes, the next starts at 500 and text() reads from there.
    long from = 0;
    ~Captured() {
        if (file) std::fclose(file);
    }
    // From here on is the next use's.
    void start() {
        // Going to the end also leaves the file where the next writer should append.
        std::fseek(file, 0, SEEK_END);
        from = std::ftell(file);
    }
    // What this use wrote, or is to read.
    std::string text() {
        std::string t;
        // C allows a change from writing to reading on one stream only after a flush or a seek, so
        // this seek is needed even where the position would already be right.
        std::fseek(file, from, SEEK_SET);
        char buffer[4096];
        // Reads until fread returns nothing, so a use that wrote nothing gives an empty text.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) t.append(buffer, n);
        return t;
    }
    void give(std::string_view bytes) {
        start();
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        // Back to the start of what was just written, so that the reader finds exactly these bytes
        // and then the end of the file. The seek also makes the change from writing to reading
        // allowed.
        std::fseek(file, from, SEEK_SET);
    }
};

// The messages as rate_file prints them, each with its own line end; no messages give an empty
// text.
std::string lines(const std::vector<std::string>& messages) {
    std::string text;
    for (const std::string& m : messages) text += m + "\n";
    return text;
}

TEST(StreamedCard, RandomCardsRateAsTheWholeCardPathRatesThem) {
    // With the seed fixed, the card number in a failure names the same card on each run. The
    // standard leaves the distributions' algorithms to the library, so another standard library
    // may draw other cards.
    std::mt19937 random(20240601);
    int rated = 0, refused = 0;
    for (const card::CardRules* rules : kRules)
        for (int n = 0; n < 250; ++n) {
            const std::string text = random_card(*rules, random);
            SCOPED_TRACE(std::string(rules->program) + " card " + std::to_string(n) + ":\n" + text);
            const std::optional<odds::Weights> weights = random_weights(*rules, random);
            // Points into the optional above, which must therefore outlive the stream and the
            // writers that are given it.
            const odds::Weights* weighed = weights ? &*weights : nullptr;
            const Expected expected = whole_card(text, *rules, weighed);
            (expected.status == 0 ? rated : refused) += 1;

            // Fed in pieces of any size, a byte order mark or a CR LF split between two.
            card::StreamedCard stream("(standard input)", *rules, weighed);
            for (size_t at = 0; at < text.size();) {
                const size_t piece = std::min<size_t>(pick(random, 1, 9), text.size() - at);
                stream.feed(std::string_view(text).substr(at, piece));
                at += piece;
            }
            // A last line without an end and a quote never closed can be settled only here, so the
            // messages are read after it.
            stream.finish();
            // Faults first, then warnings, compared as one list. For a refused card the expected
            // list holds faults alone, so this also checks that the stream then gives no warnings.
            std::vector<std::string> messages = stream.faults();
            stream.warnings([&](const std::string& w) { messages.push_back(w); });
            EXPECT_EQ(messages, expected.messages);
            // A refused card has no outputs to index.
            if (expected.status != 0) continue;
            // The same stream is written three times over, so writing must not use up the races it
            // keeps.
            for (size_t f = 0; f < std::size(kFormats); ++f) {
                std::string part, whole;
                // The writer appends to `part`. For CSV it is given no weights, though format_card
                // was given them for the same output: the bytes must agree all the same, the
                // stream having had the weights itself.
                card::CardWriter writer(kFormats[f], *rules, rules->default_scale,
                                        kFormats[f] == card::Format::csv ? nullptr : weighed, part);
                // Written out at any race, as rate_file does when enough is waiting.
                EXPECT_TRUE(stream.write(writer, [&] {
                    // Half the time, takes what is waiting and leaves `part` empty but alive,
                    // since the writer keeps appending to that same string. Returning true lets
                    // the writing go on.
                    if (chance(random, 0.5)) whole += std::exchange(part, {});
                    return true;
                }));
                // Anything the writer adds at the end is still in `part`, so the whole text is
                // known only after this.
                writer.finish();
                EXPECT_EQ(whole + part, expected.outputs[f]);
            }
        }
    // The cards must reach both ends.
    EXPECT_GT(rated, 200);
    EXPECT_GT(refused, 60);
}

TEST(StreamedCard, RateFileWritesTheSameBytesMessagesAndStatus) {
    std::mt19937 random(7);
    Captured in, out, err;
    // The three files are shared by all the cards and formats of this test, and Captured uses them
    // unchecked from here on.
    ASSERT_TRUE(in.file && out.file && err.file);
    for (const card::CardRules* rules : kRules)
        for (int n = 0; n < 60; ++n) {
            const std::string text = random_card(*rules, random);
            SCOPED_TRACE(std::string(rules->program) + " card " + std::to_string(n) + ":\n" + text);
            const std::optional<odds::Weights> weights = random_weights(*rules, random);
            const Expected expected = whole_card(text, *rules, weights ? &*weights : nullptr);
            for (size_t f = 0; f < std::size(kFormats); ++f) {
                // Given again for each format, because the run before has read its input to the
                // end.
                in.give(text);
                out.start();
                err.start();
                // The name "-" means standard input, which the messages call "(standard input)";
                // whole_card passes that same name to read_card so that the messages can match.
                EXPECT_EQ(card::rate_file("-", {kFormats[f], {}, {}, weights}, *rules, in.file,
                                          out.file, err.file),
                          expected.status);
                // A refused card must leave the output empty. The test of status also keeps
                // outputs[f] from being read when there is none.
                EXPECT_EQ(out.text(), expected.status ? "" : expected.outputs[f]);
                EXPECT_EQ(err.text(), lines(expected.messages));
            }
        }
}

// Cards of thousands of rows, which are rated in batches by several threads where there are the
// cores: the same messages, in the file's order, and the same bytes.
TEST(StreamedCard, ALargeCardRatesInBatchesAsTheWholeCardPathRatesIt) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "the page rates a card on one thread, and node gives it too little memory";
#endif
    std::mt19937 random(11);
    int rated = 0;
    for (const card::CardRules* rules : kRules)
        for (int n = 0; n < 4; ++n) {
            // The last large enough that its races are written side by side.
            const std::string text = random_card(*rules, random, n == 3 ? 5000 : 2400, n % 2 == 1);
            const Expected expected = whole_card(text, *rules);
            // Without threads, and with a pool of three, which makes its three at most.
            const unsigned workers = n < 2 ? 0 : 3;
            card::StreamedCard stream("(standard input)", *rules, nullptr, {},
                                      card::StreamedCard::Keep::all, workers);
            // Read in place as rate_file reads, or fed in pieces that are copied in.
            for (size_t at = 0; at < text.size();) {
                if (n % 4 == 1) {
                    // Reading in place takes three steps: ask for room, write no more than its
                    // size into it, and tell the stream with fed() how many bytes are good. Room
                    // is asked for anew each time round, and an empty one would make this loop
                    // endless, hence the assertion.
                    const std::span<char> room = stream.room();
                    ASSERT_FALSE(room.empty());
                    const size_t piece = std::min(room.size(), text.size() - at);
                    std::copy_n(text.data() + at, piece, room.data());
                    stream.fed(piece);
                    at += piece;
                } else {
                    // substr stops at the end of the text, so the last piece may be shorter than
                    // 65536. `at` may then pass the end, which simply ends the loop.
                    stream.feed(std::string_view(text).substr(at, 65536));
                    at += 65536;
                }
            }
            stream.finish();
            // Checked here after the reading and once more after the writing, since both may use
            // the pool.
            EXPECT_LE(stream.threads_made(), workers);
            std::vector<std::string> messages = stream.faults();
            stream.warnings([&](const std::string& w) { messages.push_back(w); });
            EXPECT_EQ(messages, expected.messages) << rules->program << " card " << n;
            if (expected.status != 0) continue;
            ++rated;
            // More entrants than two batches, so that the rows are rated in batches, and for the
            // last more than are written on one thread.
            EXPECT_GT(std::count(expected.outputs[1].begin(), expected.outputs[1].end(), '\n'),
                      n == 3 ? 32768 : 4096);
            // Written side by side in runs of races, which must join up as one text.
            for (size_t f = 0; f < std::size(kFormats); ++f) {
                std::string out;
                card::CardWriter writer(kFormats[f], *rules, rules->default_scale, nullptr, out);
                EXPECT_TRUE(stream.write(writer, [] { return true; }));
                writer.finish();
                EXPECT_EQ(out, expected.outputs[f]) << rules->program << " card " << n;
            }
            EXPECT_LE(stream.threads_made(), workers);
        }
    // Those without slips reach the writer: two a program.
    EXPECT_EQ(rated, 2 * static_cast<int>(kRules.size()));
}

TEST(StreamedCard, ASmallCardMakesNoThread) {
    std::mt19937 random(5);
    for (const card::CardRules* rules : kRules) {
        // From 100 to 200 fields without slips: well over a handful of races, yet too little work
        // to be worth a thread.
        const std::string text = random_card(*rules, random, 200, false);
        // Three workers are allowed, so the count of none at the end is the stream's own choice.
        // It is taken after both reading and writing, as either could have started a thread.
        card::StreamedCard stream("(standard input)", *rules, nullptr, {},
                                  card::StreamedCard::Keep::all, 3);
        stream.feed(text);
        stream.finish();
        ASSERT_TRUE(stream.faults().empty());
        std::string out;
        card::CardWriter writer(card::Format::json, *rules, rules->default_scale, nullptr, out);
        EXPECT_TRUE(stream.write(writer, [] { return true; }));
        EXPECT_LE(stream.pool_size(), 3u);  // none on the page, which has no threads
        EXPECT_EQ(stream.threads_made(), 0u) << rules->program;
    }
}

// A card whose size is known makes no more workers than it has rooms of 128 KiB, and rates as a
// pool of none rates it.
TEST(StreamedCard, AKnownSizeMakesNoMoreWorkersThanItsRooms) {
    std::mt19937 random(6);
    for (const card::CardRules* rules : kRules) {
        const std::string text = random_card(*rules, random, 6000, false);
        std::string outs[2];
        // The run with no workers comes first and fills outs[0], which the run with 14 must then
        // equal.
        for (const unsigned workers : {0u, 14u}) {
            card::StreamedCard stream("card.csv", *rules, nullptr, {},
                                      card::StreamedCard::Keep::all, workers);
            // The size must be given before the first bytes, while the stream can still choose its
            // workers by it.
            stream.expect(text.size());
            stream.feed(text);
            stream.finish();
            ASSERT_TRUE(stream.faults().empty());
            std::string& out = outs[workers == 0 ? 0 : 1];
            card::CardWriter writer(card::Format::text, *rules, rules->default_scale, nullptr, out);
            EXPECT_TRUE(stream.write(writer, [] { return true; }));
            // The division rounds down: a card of 1,000,000 bytes has 7 whole rooms of 131,072, so
            // at most 7 threads may be made although 14 are allowed.
            EXPECT_LE(stream.threads_made(), text.size() / (size_t{128} << 10)) << rules->program;
        }
        EXPECT_EQ(outs[0], outs[1]) << rules->program;
    }
}

TEST(StreamedCard, AWriteThatFailsStopsTheCard) {
    card::StreamedCard stream("card.csv", harness::horse_card_rules());
    // Two races of one starter each, so that there is a second race left to write when the first
    // one fails.
    stream.feed(
        "race,horse_name,post_last,post_this,half_time,final_time,lengths_gained,"
        "parked_out,driver_last,driver_this,class_move\n"
        "1,A,3,4,1:00:0,2:03:1,3,2,N,Y,D\n2,B,3,4,1:00:0,2:03:1,3,2,N,Y,D\n");
    stream.finish();
    ASSERT_TRUE(stream.faults().empty());
    std::string out;
    card::CardWriter writer(card::Format::text, harness::horse_card_rules(), 0.035, nullptr, out);
    int races = 0;
    // The first call makes `races` 1, and 1 < 1 is false, which reports a failed write. write()
    // must pass the failure on and not call back for the second race, so the count stays at 1.
    EXPECT_FALSE(stream.write(writer, [&] { return ++races < 1; }));
    EXPECT_EQ(races, 1);
}

// ---- the CSV reader -------------------------------------------------------------------------

std::string random_csv(std::mt19937& random) {
    // Pieces that mean something to a CSV reader, put together blindly: quotes may open and never
    // close, stand inside a field or span lines, and a byte order mark may turn up in the middle
    // of the text.
    constexpr const char* kPieces[] = {"a",  "b c",  ",",  ",", "\"", "\"\"",         "\"x,y\"",
                                       "\n", "\r\n", "\r", " ", "",   "\xEF\xBB\xBF", "\"q\nr\"",
                                       "1"};
    std::string text = chance(random, 0.2) ? "\xEF\xBB\xBF" : "";
    const int n = pick(random, 0, 40);
    for (int i = 0; i < n; ++i) text += one_of(random, kPieces);
    return text;
}

struct Read {
    std::vector<card::CsvRecord> records;
    std::optional<card::CsvFault> fault;
};

// How the stream hands over a line without quotes.
enum class Plain { split_by_libcsv, split_by_the_stream, handed_over_whole, handed_over_in_runs };

Read read_in_pieces(const std::string& text, Plain plain, std::mt19937& random, size_t most) {
    Read read;
    // Each way of reading ends in the same list, whether the records come through this callback or
    // through the two below, so that the caller can compare them one by one.
    const card::CsvStream::OnRecord keep = [&](const card::CsvRecordView& r) {
        read.records.push_back({r.line, {r.fields.begin(), r.fields.end()}, r.begin, r.end});
    };
    // False leaves the plain lines to libcsv as well, which makes the reading that the others are
    // measured against.
    card::CsvStream stream(plain != Plain::split_by_libcsv);
    // The mode in runs sets this callback too, so a plain line may come alone or in a run. Both
    // callbacks append to the same list, which therefore also shows whether the stream keeps the
    // file's order between them.
    if (plain == Plain::handed_over_whole || plain == Plain::handed_over_in_runs)
        stream.hand_over_plain_lines([&](int line, std::string_view t, size_t begin, size_t end) {
            std::vector<std::string_view> fields;
            card::split_plain(t, fields);
            read.records.push_back({line, {fields.begin(), fields.end()}, begin, end});
        });
    // Runs split here a line at a time, each without its line end, blank lines none.
    if (plain == Plain::handed_over_in_runs)
        stream.hand_over_plain_runs(
            [&](int line, std::string_view run, size_t lines, size_t begin) {
                // Counts the blank lines too, since `lines` does and since the line numbers after
                // the run depend on it.
                size_t counted = 0;
                while (!run.empty()) {
                    // The offset just past the line's end. A run must end in an LF: without one
                    // find() gives npos, npos + 1 is 0, and nothing would ever be removed from the
                    // run.
                    const size_t end = run.find('\n') + 1;
                    std::string_view text = run.substr(0, end - 1);
                    // Only the CR of a CR LF is cut off, the LF being left out already by end - 1.
                    if (text.ends_with('\r')) text.remove_suffix(1);
                    if (!text.empty()) {
                        std::vector<std::string_view> fields;
                        card::split_plain(text, fields);
                        // A record's end lies past its line end. For the run a CR LF b LF
                        // beginning at offset 10, the records are a from 10 to 13 and b from 13 to
                        // 15.
                        read.records.push_back(
                            {line, {fields.begin(), fields.end()}, begin, begin + end});
                    }
                    // Done for blank lines as well: they make no record but still move the line
                    // number and the offset.
                    ++line;
                    ++counted;
                    begin += end;
                    run.remove_prefix(end);
                }
                EXPECT_EQ(counted, lines);
            },
            static_cast<size_t>(pick(random, 1, 100)));
    // feed() returns false at a fault. Nothing more is fed after that and finish() is not called,
    // so the first fault is the one reported.
    bool good = true;
    for (size_t at = 0; good && at < text.size();) {
        const size_t piece =
            std::min<size_t>(pick(random, 1, static_cast<int>(most)), text.size() - at);
        good = stream.feed(std::string_view(text).substr(at, piece), keep);
        at += piece;
    }
    if (good) stream.finish(keep);
    read.fault = stream.fault();
    return read;
}

TEST(CsvStream, SplitLinesLinesHandedOverAndPiecesOfAnySizeReadAsLibcsvReadsTheWholeText) {
    std::mt19937 random(11);
    for (int n = 0; n < 3000; ++n) {
        const std::string text = random_csv(random);
        SCOPED_TRACE(text);
        // The reference is fed in pieces too, of any length up to the whole text.
        const Read libcsv = read_in_pieces(text, Plain::split_by_libcsv, random, text.size() + 1);
        // libcsv is tried once more at the end, with other cuts, so that a difference caused by
        // the cuts alone shows up apart from one caused by the splitting.
        for (Plain plain : {Plain::split_by_the_stream, Plain::handed_over_whole,
                            Plain::handed_over_in_runs, Plain::split_by_libcsv}) {
            // Pieces of a few bytes, and pieces that hold whole lines.
            const Read read = read_in_pieces(text, plain, random, chance(random, 0.5) ? 5 : 64);
            // An assertion and not an expectation, because the lines below look into both faults.
            // After a fault only its line and message are compared, not the records read before
            // it.
            ASSERT_EQ(read.fault.has_value(), libcsv.fault.has_value());
            if (read.fault) {
                EXPECT_EQ(read.fault->line, libcsv.fault->line);
                EXPECT_EQ(read.fault->message, libcsv.fault->message);
                continue;
            }
            // The loop below indexes both lists by the same i.
            ASSERT_EQ(read.records.size(), libcsv.records.size());
            for (size_t i = 0; i < read.records.size(); ++i) {
                EXPECT_EQ(read.records[i].line, libcsv.records[i].line);
                EXPECT_EQ(read.records[i].fields, libcsv.records[i].fields);
                EXPECT_EQ(read.records[i].begin, libcsv.records[i].begin);
                EXPECT_EQ(read.records[i].end, libcsv.records[i].end);
            }
        }
    }
}

// Whole lines without a quote found sixteen bytes at a time, as a byte at a time finds them: the
// lines of every length, CR LF, a CR alone or last, a quote anywhere, and a bound anywhere.
TEST(CsvStream, PlainRunsAreFoundAsAByteAtATimeFindsThem) {
    std::mt19937 random(3);
    // Used as an array, so its closing zero byte is one of the 19 items that can be drawn. One in
    // 19 is a quote and one a CR, which keeps most runs from ending at once.
    constexpr char kBytes[] = "aaaaaaaaa,,,,\n\n\n\r\"";
    for (int n = 0; n < 20000; ++n) {
        // Now and then more than 255 runs of sixteen bytes, with a line end in each.
        std::string text(static_cast<size_t>(chance(random, 0.05) ? pick(random, 4000, 9000)
                                                                  : pick(random, 0, 120)),
                         ' ');
        // The share of bytes taken from kBytes. At 0.0 the text has no quote and no CR, and only
        // the bound can end the run.
        const double specials = one_of(random, {0.0, 0.0, 0.001, 0.01, 0.05, 0.3});
        // The ordinary bytes are an LF one time in four, so even a text without specials is full
        // of short and blank lines.
        for (char& c : text)
            c = chance(random, specials) ? one_of(random, kBytes) : "ab,\n"[pick(random, 0, 3)];
        // The bound may be 0, fall inside a line or be larger than the text; the loop below takes
        // the smaller of the two.
        const size_t most =
            chance(random, 0.5) ? text.size() : static_cast<size_t>(pick(random, 0, 130));
        size_t lines = 0, expected_lines = 0, expected = 0;
        // The plain way to find the same run: the offset just past the last LF before a quote, a
        // lone CR or the bound. For a b LF c d and a quote it is 3, with one line, as the line
        // with the quote is not whole. A CR as the text's last byte counts as lone, since what
        // follows it is not known yet.
        for (size_t i = 0, count = 0; i < std::min(most, text.size()); ++i) {
            if (text[i] == '\n') {
                expected = i + 1;
                expected_lines = ++count;
            } else if (text[i] == '"' ||
                       (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
                break;
            }
        }
        SCOPED_TRACE(testing::PrintToString(text) + " most " + std::to_string(most));
        // The length comes back as the result and the count of lines through `lines`, which the
        // next check reads.
        EXPECT_EQ(card::plain_run(text, most, lines), expected);
        EXPECT_EQ(lines, expected_lines);
    }
    // Blank lines alone, a line end in every byte of thousands of runs of sixteen.
    for (const std::string end : {"\n", "\r\n"}) {
        std::string text;
        // With LF this is 5000 bytes and with CR LF 10,000. Both must be taken whole as 5000
        // lines, so a blank line counts as a line here though it makes no record.
        for (int i = 0; i < 5000; ++i) text += end;
        size_t lines = 0;
        EXPECT_EQ(card::plain_run(text, text.size(), lines), text.size());
        EXPECT_EQ(lines, 5000u);
    }
}

// ---- JSON -----------------------------------------------------------------------------------

// The document as nlohmann built it before --rate wrote JSON by hand.
std::string nlohmann_card(std::span<const card::Race> races, std::span<const card::Factor> factors,
                          std::string_view program, std::string_view post_key, double scale,
                          const odds::Weights* weights) {
    using Json = nlohmann::ordered_json;
    // An absent value becomes null, which is what a default-made Json is.
    auto number = [](const std::optional<double>& v) { return v ? Json(*v) : Json(); };
    Json doc;
    // ordered_json keeps its keys in the order they are first set, so the order of these
    // statements is the order in the expected text.
    doc["program"] = program;
    doc["scale"] = scale;
    doc["weights"] = nullptr;
    // Setting a key turns the null into an object. With weights but no factors no key is ever set,
    // and the value stays null.
    if (weights)
        for (size_t k = 0; k < factors.size(); ++k)
            doc["weights"][std::string(factors[k].name)] =
                static_cast<double>(weights->thousandths[k]) / odds::kWeightUnit;
    // Made an array at once, so that no factors dump as [] and not as null; the same goes for
    // races.
    doc["factors"] = Json::array();
    for (const card::Factor& f : factors) doc["factors"].push_back(f.name);
    doc["races"] = Json::array();
    // With no factors the points stay null, not an empty object.
    auto points_of = [&](const card::Entrant& e) {
        Json points;
        for (size_t i = 0; i < factors.size(); ++i)
            points[std::string(factors[i].name)] = e.breakdown.points[i];
        return points;
    };
    for (const card::Race& race : races) {
        Json entrants = Json::array();
        // One chance for each placing, in the same order. The scratched have none and are added
        // after the loop over the placings.
        const std::vector<double> p = card::win_chances(race, scale);
        for (size_t i = 0; i < race.placings.size(); ++i) {
            const card::Placing& placing = race.placings[i];
            const card::Entrant& e = placing.entrant;
            std::optional<double> fair, value;
            // A chance can come out as 0 at a steep scale. There are then no fair odds, and null
            // is written instead of an infinite number.
            if (p[i] > 0) fair = 1 / p[i];
            // The odds come before the morning line, and "value_against" below names the one used
            // by the same rule; the two must change together.
            const std::optional<double> price = e.odds ? e.odds : e.morning_line;
            // The price over the fair odds: at a chance of 0.25 the fair odds are 4, so a price of
            // 5 has the value 1.25. Without fair odds the value is 0, and without a price it is
            // null.
            if (price) value = fair ? *price / *fair : 0;
            const Json against = e.odds           ? Json("odds")
                                 : e.morning_line ? Json("morning_line")
                                                  : Json();
            // A post of 0 means none and is written as null.
            entrants.push_back({{"rank", placing.rank},
                                {"name", e.name},
                                {std::string(post_key), e.post ? Json(e.post) : Json()},
                                {"rating", e.rating()},
                                {"behind", placing.behind},
                                {"points", points_of(e)},
                                {"probability", p[i]},
                                {"fair_odds", number(fair)},
                                {"morning_line", number(e.morning_line)},
                                {"odds", number(e.odds)},
                                {"value", number(value)},
                                {"value_against", against},
                                {"scratched", false}});
        }
        // The scratched follow the placed, with their points, rating and prices kept and null for
        // all that depends on a place in the race or a chance of winning.
        for (const card::Entrant& e : race.scratched)
            entrants.push_back({{"rank", nullptr},
                                {"name", e.name},
                                {std::string(post_key), e.post ? Json(e.post) : Json()},
                                {"rating", e.rating()},
                                {"behind", nullptr},
                                {"points", points_of(e)},
                                {"probability", nullptr},
                                {"fair_odds", nullptr},
                                {"morning_line", number(e.morning_line)},
                                {"odds", number(e.odds)},
                                {"value", nullptr},
                                {"value_against", nullptr},
                                {"scratched", true}});
        doc["races"].push_back(
            {{"race", race.name}, {"chance_from", "model"}, {"entrants", entrants}});
    }
    // Two spaces of indent and one line end after the document, which the hand-written JSON must
    // match to the byte.
    return doc.dump(2) + '\n';
}

TEST(CardJson, WrittenByHandAsNlohmannDumpsTheDocument) {
    std::mt19937 random(5);
    // Each needs its own care in a JSON string: quotes, backslashes, control characters, or UTF-8
    // passed through. They are all valid UTF-8, because nlohmann's dump throws on anything else.
    constexpr const char* kNames[] = {"A",
                                      "",
                                      "Q\"uote",
                                      "back\\slash",
                                      "tab\there",
                                      "\x01\x1f",
                                      "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
                                      "new\nline",
                                      "\x7f"};
    // The second name has quotes in it because factor names are also written as keys, under points
    // and weights, where they need escaping too.
    const card::Factor two[] = {{"first", "F", ""}, {"second \"2\"", "S", ""}};
    for (int n = 0; n < 400; ++n) {
        std::vector<card::Race> races;
        const int count = pick(random, 0, 4);
        // One card in ten has no factors, to reach the empty list and the null points.
        const size_t factors = chance(random, 0.1) ? 0 : 2;
        for (int r = 0; r < count; ++r) {
            std::vector<card::Entrant> entrants;
            for (int e = pick(random, 0, 6); e > 0; --e) {
                card::Entrant entrant{one_of(random, kNames), {}};
                for (size_t f = 0; f < factors; ++f)
                    entrant.breakdown.points.push_back(
                        static_cast<int16_t>(pick(random, -400, 400)));
                entrant.scratched = chance(random, 0.2);
                // From 1 to about 1097, e to the seventh, spread evenly by size of order, so short
                // prices are as common as long ones.
                if (chance(random, 0.5))
                    entrant.morning_line =
                        std::exp(std::uniform_real_distribution<double>(0, 7)(random));
                if (chance(random, 0.3))
                    entrant.odds = std::exp(std::uniform_real_distribution<double>(0, 7)(random));
                if (chance(random, 0.7)) entrant.post = pick(random, 1, 9999);
                entrants.push_back(entrant);
            }
            races.push_back(card::make_race(one_of(random, kNames), std::move(entrants)));
        }
        std::optional<odds::Weights> weights;
        if (chance(random, 0.3)) {
            weights.emplace();
            for (size_t k = 0; k < factors; ++k)
                weights->thousandths.push_back(
                    pick(random, -odds::kLargestWeight, odds::kLargestWeight));
        }
        // Scales from none at all to one that leaves a chance too small for a double.
        const double scale = one_of(random, {0.0, 0.035, 0.05, 1.0, 3.0, 1e-7, 123.456});
        const std::span<const card::Factor> f(two, factors);
        const odds::Weights* weighed = weights ? &*weights : nullptr;
        // A copy, so that its factors can be replaced. They only view the array `two`, which
        // outlives the copy. The program name and post key passed to nlohmann_card below must be
        // those of these horse rules.
        card::CardRules rules = harness::horse_card_rules();
        rules.factors = f;
        EXPECT_EQ(card::card_json(races, rules, scale, weighed),
                  nlohmann_card(races, f, "harncap", "post", scale, weighed));
    }
}

TEST(CardJson, NumbersAreNlohmannsDigits) {
    std::mt19937_64 random(9);
    // The ends of the range of a double, both zeros, and infinity and NaN, which JSON cannot write
    // as numbers and nlohmann dumps as null.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  2.5,
                                  1e-5,
                                  1e-4,
                                  1e15,
                                  1e16,
                                  1e17,
                                  1e-300,
                                  5e-324,
                                  1.7976931348623157e308,
                                  0.1,
                                  1.0 / 3,
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 20000; ++i) {
        // Any 64 bits taken as a double reach every size of exponent, and NaNs as well, which a
        // uniform draw would hardly do. The memcpy is the allowed way to read the bits as another
        // type. The draw from 0 to 1 beside it stands for the chances a card is full of.
        const uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        values.push_back(d);
        values.push_back(std::uniform_real_distribution<double>(0, 1)(random));
    }
    for (double v : values) {
        std::string ours;
        card::append_json_number(ours, v);
        EXPECT_EQ(ours, nlohmann::json(v).dump()) << v;
    }
}

TEST(CardText, FixedDecimalsAsPrintfWritesThem) {
    std::mt19937_64 random(17);
    // Many look like halves but are not: 2.675 is stored slightly below itself, so two decimals
    // give 2.67. Others are true halves: 0.125 is exact, and printf rounds it to the even digit,
    // 0.12, while 0.375 gives 0.38.
    std::vector<double> values = {0.0,   -0.0,  0.05, 0.15, 0.25, 0.35,  1.005, 2.675, 99.95,
                                  99.99, 100.0, 1e-9, 1e9,  1e12, 0.125, 0.375, 12.5,  -1.25};
    for (int i = 0; i < 200000; ++i) {
        values.push_back(std::uniform_real_distribution<double>(0, 1000)(random));
        values.push_back(std::uniform_int_distribution<int>(0, 100000)(random) / 1000.0);
        // Eighths are exact in binary, so those ending in .125, .375, .625 and .875 are true
        // halves at two decimals, and those in .25 and .75 at one. Random doubles would almost
        // never hit such a tie.
        values.push_back(std::uniform_int_distribution<int>(0, 2000)(random) / 8.0);
    }
    for (double v : values)
        for (int decimals : {1, 2}) {
            // write_fixed returns the end of what it wrote, and the closing zero that ASSERT_STREQ
            // needs is put there by the test.
            char ours[400], printf_s[400];
            *card::write_fixed(ours, ours + sizeof ours, v, decimals) = '\0';
            std::snprintf(printf_s, sizeof printf_s, "%.*f", decimals, v);
            ASSERT_STREQ(ours, printf_s) << v;
        }
}

// ---- twins ----------------------------------------------------------------------------------

TEST(Twins, FoundBySortingAsAWalkOverEveryPairGroupsThem) {
    std::mt19937 random(13);
    // The same names in different cases must count as twins, and empty ones must not.
    constexpr const char* kNames[] = {"A", "a", "B", "", "Bo", "BO", "bo", "C"};
    for (int n = 0; n < 300; ++n) {
        std::vector<std::string> names;
        std::vector<card::TwinKey> starters;
        const int size = pick(random, 0, 80);
        // All the names are in place before a key is made from any of them, so the growth of this
        // vector cannot move a string that a key already refers to.
        for (int i = 0; i < size; ++i) names.push_back(one_of(random, kNames));
        // Lines run 3, 5, 7 and on, so that a line cannot be mistaken for an index. Posts run from
        // 0, which means none, to size / 3 + 1: 60 starters share 0 to 21, about three to a post.
        for (int i = 0; i < size; ++i)
            starters.push_back({2 * i + 3, names[i], pick(random, 0, size / 3 + 1)});
        // The cast matters: toupper is undefined for a negative char.
        auto upper = [](std::string_view s) {
            std::string u(s);
            for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return u;
        };
        // Each group named once, at its second starter, with the others' lines.
        std::vector<std::string> expected;
        // At one starter the name is tried before the post, which fixes the order of two warnings
        // that fall on the same line.
        for (size_t i = 0; i < starters.size(); ++i)
            for (bool post : {false, true}) {
                const card::TwinKey& b = starters[i];
                // Checking only b for an empty name or a post of 0 is enough, since a must then
                // equal it.
                auto alike = [&](const card::TwinKey& a) {
                    return post ? b.post > 0 && a.post == b.post
                                : !b.name.empty() && upper(a.name) == upper(b.name);
                };
                std::vector<int> before, after;
                for (size_t j = 0; j < starters.size(); ++j)
                    if (j != i && alike(starters[j]))
                        (j < i ? before : after).push_back(starters[j].line);
                if (before.size() != 1) continue;
                std::vector<int> others = before;
                others.insert(others.end(), after.begin(), after.end());
                std::string w = "c.csv:" + std::to_string(b.line) + ": warning: race \"R\": " +
                                (post ? "box " + std::to_string(b.post)
                                      : "the name \"" + std::string(b.name) + "\"") +
                                (others.size() == 1 ? " is on line " : " is on lines ");
                // At most kMostTwinLines lines are named, and the rest are only counted.
                const size_t named = std::min(others.size(), card::kMostTwinLines);
                // The word "and" goes before the last line named only when none are left out, as
                // in 3, 7 and 9. Otherwise commas go all the way, and "and" introduces the number
                // left over.
                for (size_t k = 0; k < named; ++k)
                    w += (k == 0                                     ? ""
                          : k + 1 == named && named == others.size() ? " and "
                                                                     : ", ") +
                         std::to_string(others[k]);
                if (named < others.size())
                    w += " and " + std::to_string(others.size() - named) + " more";
                expected.push_back(w + " too");
            }
        std::vector<std::string> found;
        card::warn_of_twins("R", starters, "c.csv", "box", found);
        EXPECT_EQ(found, expected) << size << " starters";
    }
}

TEST(Twins, ARaceOfThousandsWarnsInAScreenfulAndSaysHowManyMore) {
    // A pasted season with no race column: one race of 60,000 rows, eight posts and a few
    // hundred names, each given again and again.
    const card::CardRules& rules = hound::dog_card_rules();
    std::string text =
        "dog_name,last_speed,last_class,tonight_class,box,inside_remarks,outside_remarks,"
        "first_turn_1,first_turn_2,first_turn_3,first_turn_4,beaten_favourite,top_kennel\n";
    constexpr int kRows = 60000, kNames = 300;
    // Row i stands on line i + 2, below the header. Boxes come round every 8 rows and names every
    // 300, so each box has 7500 rows and each name 200.
    for (int i = 0; i < kRows; ++i)
        text += "DOG " + std::to_string(i % kNames) + ",31.50,3,4," + std::to_string(i % 8 + 1) +
                ",1,1,2,2,2,2,N,N\n";
    card::StreamedCard stream("season.csv", rules, nullptr, {}, card::StreamedCard::Keep::all, 0);
    stream.feed(text);
    stream.finish();
    ASSERT_TRUE(stream.faults().empty());
    std::vector<std::string> warnings;
    stream.warnings([&](const std::string& w) { warnings.push_back(w); });
    // Twenty groups of the race, in the order of the lines they are named on (its eight posts
    // first given again on lines 10 to 17, then names from line 302), then the line for the
    // rest of its 308.
    ASSERT_EQ(warnings.size(), card::WarningLimit::kMostRaceWarnings + 1);
    EXPECT_EQ(warnings[0],
              "season.csv:10: warning: race \"1\": box 1 is on lines 2, 18, 26, 34, 42, 50, 58, "
              "66 and 7491 more too");
    EXPECT_EQ(warnings[8],
              "season.csv:302: warning: race \"1\": the name \"DOG 0\" is on lines 2, 602, 902, "
              "1202, 1502, 1802, 2102, 2402 and 191 more too");
    EXPECT_EQ(warnings.back(),
              "season.csv:314: warning: race \"1\": 288 more warnings of this race, not shown");
    // The whole-card path says the same.
    auto card = card::read_card(text, "season.csv", rules);
    ASSERT_TRUE(std::holds_alternative<std::vector<card::Race>>(card));
    EXPECT_EQ(std::get<std::vector<card::Race>>(card).front().warnings, warnings);
}

TEST(Twins, ACardOfManyRacesWarnsInAScreenfulAndSaysHowManyMore) {
    // Every race with a post given twice: a hundred lines of warnings, then one for the rest.
    const card::CardRules& rules = hound::dog_card_rules();
    std::string text =
        "race,dog_name,last_speed,last_class,tonight_class,box,inside_remarks,outside_remarks,"
        "first_turn_1,first_turn_2,first_turn_3,first_turn_4,beaten_favourite,top_kennel\n";
    constexpr int kRaces = 500;
    for (int r = 0; r < kRaces; ++r)
        for (int d = 0; d < 3; ++d)
            text += std::to_string(r + 1) + ",DOG " + std::to_string(d) + ",31.50,3,4," +
                    std::to_string(d == 2 ? 1 : d + 1) + ",1,1,2,2,2,2,N,N\n";
    // The limit is on the whole card, so the same hundred must be kept, in the file's order, with
    // workers as without.
    for (unsigned workers : {0u, 3u}) {
        card::StreamedCard stream("c.csv", rules, nullptr, {}, card::StreamedCard::Keep::all,
                                  workers);
        stream.feed(text);
        stream.finish();
        std::vector<std::string> warnings;
        stream.warnings([&](const std::string& w) { warnings.push_back(w); });
        ASSERT_EQ(warnings.size(), card::WarningLimit::kMostCardWarnings + 1);
        EXPECT_EQ(warnings[0], "c.csv:4: warning: race \"1\": box 1 is on line 2 too");
        EXPECT_EQ(warnings[99], "c.csv:301: warning: race \"100\": box 1 is on line 299 too");
        // The line is that of the first warning held back, from the race with r = 100, and 500 -
        // 100 leaves 400.
        EXPECT_EQ(warnings[100], "c.csv:304: warning: 400 more warnings, not shown");
    }
}

}  // namespace
