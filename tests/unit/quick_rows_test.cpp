// The quick reading of a card's rows against the full one, row by row: random headers (columns
// in any order, the optional and race night's columns there or not, a variant, unknown columns,
// a spreadsheet's empty cells) and random rows of good values and of values at and past every
// field's edge. Where the quick reading takes a row, the full one must make the same entrant of
// it without a word to say; and of a row of printable ASCII, it must take every one the full
// reading rates without a word.
#include "card/quick_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "card/card_stream.h"
#include "card/card_writer.h"
#include "card/race_card.h"
#include "support/every_program.h"
#include "support/race_night.h"

namespace {

// Both ends are included, so low must not exceed high. The distribution is built anew for each
// call and keeps no state: the sequence hangs on the generator alone, though another standard
// library may draw other numbers from the same seed.
int pick(std::mt19937& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}
// The draw lies in [0, 1), so a p of 0 is never true and a p of 1 always is. Cards with an edge
// rate of 0.0 rely on this to get no edge value at all.
bool chance(std::mt19937& random, double p) {
    return std::uniform_real_distribution<double>(0, 1)(random) < p;
}
// Each element has the same chance, so callers repeat one to weight it: {"", "", "5-2", "3.50",
// "EVEN"} gives an empty cell two times in five. The result refers into the array, and a braced
// list lives only to the end of the full expression, so callers copy the value in the same
// statement.
template <typename T, size_t N>
const T& one_of(std::mt19937& random, const T (&items)[N]) {
    return items[pick(random, 0, static_cast<int>(N) - 1)];
}

// Values at and past the edges of every field and column: signs, points, leading zeros, blanks
// around, times out of range or of another form, letters of either case, odds of every form,
// bytes past ASCII and controls.
constexpr const char* kEdges[] = {"",
                                  " ",
                                  "0",
                                  "1",
                                  "+1",
                                  "-1",
                                  "01",
                                  "2",
                                  "8",
                                  "9",
                                  "10",
                                  "12",
                                  "18",
                                  "19",
                                  "99",
                                  "100",
                                  "1.5",
                                  "5.",
                                  ".5",
                                  "-0",
                                  "+",
                                  "-",
                                  " 7 ",
                                  "\t3",
                                  "3\t",
                                  "1:02:3",
                                  "0:59:4",
                                  "1:20:4",
                                  "1:20:5",
                                  "0:49:4",
                                  "2:24:0",
                                  "2:24:1",
                                  "1:42:0",
                                  "1:65:2",
                                  "1:02:7",
                                  "1:2:3",
                                  "01:02:03",
                                  "1:02:03",
                                  "y",
                                  "n",
                                  "Y",
                                  "N",
                                  "U",
                                  "d",
                                  "s",
                                  "x",
                                  "UU",
                                  "26.00",
                                  "25.99",
                                  "59.99",
                                  "60.00",
                                  "60",
                                  "45.5",
                                  "45.555",
                                  "4.20",
                                  "5-2",
                                  "EVEN",
                                  "evens",
                                  "3.50",
                                  "0-1",
                                  "9/2",
                                  "1.00",
                                  "7",
                                  "6",
                                  "3",
                                  "4",
                                  "5",
                                  "+25",
                                  "-25",
                                  "-26",
                                  "+026",
                                  "99",
                                  "-99",
                                  "100",
                                  "a\"b",
                                  "\xC3\xA9",
                                  "\x01",
                                  "\x7F",
                                  "HORSE",
                                  "Twin",
                                  "silver",
                                  "  ",
                                  "1e3",
                                  "0x1",
                                  "2,5",
                                  "\xFF",
                                  "1 2",
                                  "1..2",
                                  "-.5",
                                  "12345678901234567890",
                                  "A NAME OF THIRTY CHARACTERS XX"};

// A row lines up with the header by position, but need not have its length: random_card cuts some
// rows short and gives others a cell too many, as files do.
struct Card {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// A header of the program's columns and any of the others, in any order; rows drawn from good
// fields, each value now and then one of the edges.
Card random_card(const card::CardRules& rules, std::mt19937& random, bool clean = false) {
    // Columns are gathered first and shuffled once, then rows are filled by column name, so the
    // order never affects which value a column gets. With clean set, optional columns are rarely
    // left out and faulty values are rare or absent, which lets whole cards through; without it
    // single rows are tried hard.
    Card c;
    for (std::string_view column : rules.columns) c.header.emplace_back(column);
    for (std::string_view column : rules.optional)
        if (chance(random, clean ? 0.97 : 0.7)) c.header.emplace_back(column);
    for (std::string_view column : card::kRaceNightColumns)
        if (chance(random, 0.4)) c.header.emplace_back(column);
    if (chance(random, 0.5)) c.header.emplace_back(card::kVariantColumn);
    if (chance(random, 0.8)) c.header.emplace_back(card::kRaceColumn);
    if (chance(random, 0.2)) c.header.emplace_back("notes");
    std::shuffle(c.header.begin(), c.header.end(), random);
    const bool trailing = chance(random, 0.15);
    // Added after the shuffle so that the two nameless columns stay last. The shortening of rows
    // further down counts on that: it cuts cells from the end.
    if (trailing) c.header.insert(c.header.end(), {"", ""});
    // The chance that any one value is replaced by an edge, drawn once per card. Cards therefore
    // range from untouched to heavily spoiled: at 0.3, a row of ten cells keeps all its values
    // only about 3 times in 100.
    const double edges =
        clean ? one_of(random, {0.0, 0.0, 0.001}) : one_of(random, {0.0, 0.02, 0.1, 0.3});
    for (int field = 0; field < 4; ++field)
        for (const auto& values : testing_support::draw_field(rules, 8, random)) {
            std::vector<std::string> row;
            for (const std::string& column : c.header) {
                // Stays empty for a column that neither the drawn field nor the choices below
                // provide for, such as the two nameless ones at the end.
                std::string value;
                for (const auto& [name, v] : values)
                    if (name == column) value = v;
                // The choices in this chain replace whatever the drawn field held for the same
                // column; a column not named here keeps its drawn value. For bets and dates the
                // odd forms, such as 1.234 or 2024-02-30, are offered only when the card need not
                // be clean.
                if (column == card::kRaceColumn)
                    value = one_of(random, {"1", "2", " 3 ", "R7"});
                else if (column == card::kVariantColumn)
                    value = chance(random, 0.5) ? std::to_string(pick(random, -30, 30)) : "";
                else if (column == card::kScratchedColumn)
                    value = one_of(random, {"", "", "Y", "n"});
                else if (column == card::kMorningLineColumn || column == card::kOddsColumn)
                    value = one_of(random, {"", "", "5-2", "3.50", "EVEN"});
                else if (column == card::kFinishColumn)
                    value = chance(random, 0.5) ? std::to_string(pick(random, 1, 8)) : "";
                else if (column == card::kWinOddsColumn)
                    value = one_of(random, {"", "", "4.20"});
                else if (column == card::kBetColumn)
                    value = clean ? one_of(random, {"", "", "20", "12.50"})
                                  : one_of(random, {"", "", "20", "12.50", "0", "1.234", "-5"});
                else if (column == card::kDateColumn)
                    value = clean ? one_of(random, {"", "", "2024-05-03"})
                                  : one_of(random, {"", "", "2024-05-03", "2024-02-30", "3/5/24"});
                else if (column == card::kTrackColumn)
                    value = one_of(random, {"", "", "Meadows", "Yonkers Raceway"});
                else if (column == "notes")
                    value = one_of(random, {"", "won last", "\xC3\xA9t\xC3\xA9"});
                // Names as people type them: small letters, blanks around.
                if (column == rules.columns[0] && chance(random, 0.3))
                    for (char& ch : value) ch = static_cast<char>(std::tolower(ch));
                // Tested apart from the change to small letters, so a name can have either, both
                // or neither.
                if (column == rules.columns[0] && chance(random, 0.1)) value = " " + value + " ";
                // Comes after all other choices so that an edge can land in any column, the name
                // and the nameless cells included.
                if (chance(random, edges)) value = one_of(random, kEdges);
                row.push_back(value);
            }
            // A scratched entrant has no finish.
            for (size_t i = 0; i < row.size(); ++i)
                if (c.header[i] == card::kScratchedColumn && row[i] == "Y")
                    for (size_t j = 0; j < row.size(); ++j)
                        if (c.header[j] == card::kFinishColumn && chance(random, 0.95)) row[j] = "";
            // Half of the rows leave out the two nameless cells, so such a header meets both full
            // and shorter rows. This and the next two changes must follow the scratched entrant's
            // loop, which uses a cell's index in the header: a cell past the header's end would
            // read outside it.
            if (trailing && chance(random, 0.5)) row.resize(row.size() - 2);
            // Wrong lengths come a quarter as often as edge values: with edges at 0.1, one row in
            // forty loses its last cell. On a card with edges at 0.0 it never happens.
            if (chance(random, edges / 4)) row.resize(row.size() - 1);
            // Drawn apart from the cut above. When both happen, the row has its old length again,
            // with "extra" in place of its last cell.
            if (chance(random, edges / 4)) row.emplace_back("extra");
            // The row is moved from here, so every change to it has to come before.
            c.rows.push_back(std::move(row));
        }
    return c;
}

// Accepts 0x20 to 0x7E only, so a tab, a control or any byte of é makes the whole row not plain,
// even in the notes column. An empty value passes. The test uses this to decide when the quick
// reading has no excuse for declining a row.
bool plain(const std::vector<std::string>& row) {
    for (const std::string& value : row)
        for (char c : value)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                return false;
    return true;
}

// Each row goes through the full reading and the quick one, from the same split fields. The full
// reading is the measure: a row it rates with no fault and no notice is quiet. Taking a row that
// is not quiet is an error for any row; declining a quiet one is an error only when the row is
// plain.
TEST(QuickRows, TakeWhatTheFullReadingRatesWithoutAWordAndMakeTheSameEntrant) {
    // One generator with a fixed seed serves all programs in turn, so a failure comes back on the
    // next run. Adding or removing a single draw anywhere changes every card after it, and with
    // them the counts checked at the end.
    std::mt19937 random(20250104);
    for (const card::CardRules* rules : testing_support::every_card_rules()) {
        SCOPED_TRACE(rules->program);
        // Kept per program. Every row read counts as either rated or refused; taken is a part of
        // rated. A row the full reading accepts with a notice counts as refused here.
        size_t taken = 0, rated = 0, refused = 0;
        for (int n = 0; n < 400; ++n) {
            const Card c = random_card(*rules, random);
            const card::CardRows rows(c.header, 1, "card.csv", *rules);
            // No row is read under a header with faults; such a card adds nothing to the counts.
            if (!rows.header_faults().empty()) continue;
            const std::optional<card::QuickRows> quick = card::QuickRows::of(rows);
            ASSERT_TRUE(quick) << "the program reads no row the quick way";
            // These hold views, not copies: fields points into the strings of the current row,
            // which stay in place in the card while the row is compared.
            std::vector<std::string_view> fields, split;
            for (size_t r = 0; r < c.rows.size(); ++r) {
                const std::vector<std::string>& row = c.rows[r];
                std::string line;
                // Joined without any quoting, so the line stands for the same fields only if no
                // value holds a comma: the edge "2,5" would split in two. Hence the check before
                // read_line.
                for (size_t i = 0; i < row.size(); ++i) line += (i ? "," : "") + row[i];
                SCOPED_TRACE("header: " +
                             [&] {
                                 std::string h;
                                 for (const std::string& column : c.header) h += column + ",";
                                 return h;
                             }() +
                             "\nrow: " + line);
                fields.assign(row.begin(), row.end());
                std::vector<std::string> faults;
                const auto full = rows.read(fields, static_cast<int>(r) + 2, faults);
                const bool quiet = full && faults.empty() && !full->notice;
                (quiet ? rated : refused) += 1;
                card::QuickRead read;
                const bool took = quick->read(fields, read);
                // A line split by the quick reading itself, where no value holds a comma.
                if (std::none_of(row.begin(), row.end(), [](const std::string& v) {
                        return v.find(',') != std::string::npos;
                    })) {
                    card::QuickRead from_line;
                    // Both entrances must decide alike. Race, name and points are compared here as
                    // a sample; the rest is compared with the full reading below, from the fields
                    // already split.
                    EXPECT_EQ(quick->read_line(line, split, from_line), took);
                    if (took) {
                        EXPECT_EQ(from_line.race, read.race);
                        EXPECT_EQ(from_line.name, read.name);
                        EXPECT_EQ(from_line.breakdown.points, read.breakdown.points);
                    }
                }
                // For a plain row the two must agree both ways. For other rows only one way is
                // required, by the assertion further down: the quick reading may leave them to the
                // full one.
                if (plain(row)) {
                    EXPECT_EQ(took, quiet) << (faults.empty() ? "" : faults[0]);
                }
                if (!took) continue;
                ++taken;
                // Has to stop the test instead of only noting the failure: a row that is not quiet
                // may have no entrant, and the next line reaches into it.
                ASSERT_TRUE(quiet) << (faults.empty() ? "a notice" : faults[0]);
                const card::Entrant& e = full->entrant;
                EXPECT_EQ(read.race, full->race);
                // The quick reading's name is not yet in the entrant's form, so it goes through
                // entrant_name before the comparison.
                EXPECT_EQ(card::entrant_name(read.name), e.name);
                EXPECT_EQ(read.breakdown.points, e.breakdown.points);
                EXPECT_EQ(read.post, e.post);
                EXPECT_EQ(read.night.scratched, e.scratched);
                EXPECT_EQ(read.night.morning_line, e.morning_line);
                EXPECT_EQ(read.night.odds, e.odds);
                EXPECT_EQ(read.night.finish, e.finish);
                EXPECT_EQ(read.night.win_odds, e.win_odds);
                EXPECT_EQ(read.variant, e.variant);
                EXPECT_EQ(read.bet, e.bet);
                EXPECT_EQ(read.date, e.date);
                EXPECT_EQ(read.track, e.track);
            }
        }
        // The rows must reach both ends, and most good ones be taken.
        EXPECT_GT(refused, 2000u);
        // Without least counts the loop could pass while proving little, for instance if nearly
        // every random row were faulty.
        EXPECT_GT(rated, 4000u);
        // In whole numbers, multiplied before dividing: with 10001 rows rated, more than 7500 must
        // be taken. The share is not all of them because rows that are not plain may be declined.
        EXPECT_GT(taken, rated * 3 / 4);
    }
}

// A card as a file: quoted where a value must be and now and then where it need not be, any
// line end, a byte order mark now and then.
std::string file_of(const Card& c, std::mt19937& random) {
    // One line end for the whole file, never a mix; LF comes up half the time, CR LF and a lone CR
    // a quarter each.
    const std::string end = one_of(random, {"\n", "\n", "\r\n", "\r"});
    std::string text = chance(random, 0.2) ? "\xEF\xBB\xBF" : "";
    auto add = [&](const std::vector<std::string>& values) {
        for (size_t i = 0; i < values.size(); ++i) {
            const std::string& v = values[i];
            if (i > 0) text += ',';
            // A comma, a quote or a line end inside a value forces quotes; any other value gets
            // them 3 times in 100, so that needless quotes are read too.
            if (v.find_first_of(",\"\r\n") == std::string::npos && !chance(random, 0.03)) {
                text += v;
                continue;
            }
            text += '"';
            // A quote inside a quoted value is written twice: a"b becomes "a""b" in the file.
            for (char ch : v) text += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            text += '"';
        }
        // The last row gets a line end too, so no file made here stops in the middle of a line.
        text += end;
    };
    add(c.header);
    for (const auto& row : c.rows) add(row);
    return text;
}

// What one pass over a file leaves behind, in a form two passes can be compared by. Faults come
// first in messages, then warnings, each in the order the card reports them.
struct Rated {
    std::vector<std::string> messages;
    std::vector<std::string> outputs;  // in each format, none for a refused card
    size_t quick = 0;
};

// Reads the text as a stream, then writes the card once per format. With quick false every row is
// sent the full way, which gives the result to measure against. A null weights pointer means none
// are given.
Rated stream(const std::string& text, const card::CardRules& rules, const odds::Weights* weights,
             bool quick, std::mt19937& random) {
    card::StreamedCard card("card.csv", rules, weights, {}, card::StreamedCard::Keep::all, 0);
    // Set before the first piece is fed, so that it holds from the first row on.
    if (!quick) card.read_rows_in_full();
    for (size_t at = 0; at < text.size();) {
        // Pieces of 1 to 300 bytes can end anywhere: inside a quoted value, between CR and LF,
        // within the byte order mark or a character of several bytes. The smallest piece is 1, so
        // the loop always moves on, and the last is cut to what is left.
        const size_t piece = std::min<size_t>(pick(random, 1, 300), text.size() - at);
        card.feed(std::string_view(text).substr(at, piece));
        at += piece;
    }
    // The end of the input has to be told before faults, warnings and counts are read.
    card.finish();
    Rated r;
    r.quick = card.quick_rows();
    r.messages = card.faults();
    card.warnings([&](const std::string& w) { r.messages.push_back(w); });
    // A card with any fault is not written, so its outputs stay empty; its messages and its count
    // of quick rows are already filled in.
    if (!card.faults().empty()) return r;
    for (card::Format f : {card::Format::text, card::Format::csv, card::Format::json}) {
        std::string out;
        // The CSV writer is given no weights even when the card was read with them; text and JSON
        // get the same ones as the card.
        card::CardWriter writer(f, rules, rules.default_scale,
                                f == card::Format::csv ? nullptr : weights, out);
        card.write(writer, [] { return true; });
        // Finished before the text is moved out, so that whatever the writer adds at the end is in
        // it.
        writer.finish();
        r.outputs.push_back(std::move(out));
    }
    return r;
}

// The same text goes through both ways of reading, and everything a user would see, messages and
// all three formats, must match to the byte. This covers what the test by rows does not: quoting,
// line ends, cuts between pieces and weights.
TEST(QuickRows, ACardReadTheQuickWayWritesWhatTheFullReadingWrites) {
    std::mt19937 random(7);
    for (const card::CardRules* rules : testing_support::every_card_rules()) {
        SCOPED_TRACE(rules->program);
        size_t quick = 0, cards = 0;
        for (int n = 0; n < 150; ++n) {
            // Four cards in five are clean, because one fault anywhere refuses the whole card and
            // leaves no output to compare. The rest check that the messages agree.
            const std::string text =
                file_of(random_card(*rules, random, chance(random, 0.8)), random);
            SCOPED_TRACE(text);
            std::optional<odds::Weights> weights;
            if (chance(random, 0.3)) {
                // Starts empty and gets one weight per factor, so its length always fits the
                // program's rules.
                weights.emplace();
                for (size_t k = 0; k < rules->factors.size(); ++k)
                    weights->thousandths.push_back(pick(random, -3000, 3000));
            }
            // Points into the optional above, which outlives both readings.
            const odds::Weights* w = weights ? &*weights : nullptr;
            // Both calls draw from the one generator, so the two readings get the same text cut at
            // different places. A result that depended on the cuts would show up as a difference
            // too.
            const Rated full = stream(text, *rules, w, false, random);
            const Rated fast = stream(text, *rules, w, true, random);
            // Shows that the full way was really taken; otherwise the quick reading would be
            // compared with itself.
            EXPECT_EQ(full.quick, 0u);
            EXPECT_EQ(fast.messages, full.messages);
            EXPECT_EQ(fast.outputs, full.outputs);
            quick += fast.quick;
            // Adds one for a card that was written, none for a refused one.
            cards += !full.outputs.empty();
        }
        // Two refused cards match with no outputs at all, so enough cards must be written, and
        // enough rows read the quick way, for the comparison to mean something. Both counts are
        // per program, out of 150 cards.
        EXPECT_GT(cards, 40u);
        EXPECT_GT(quick, 2000u);
    }
}

}  // namespace
