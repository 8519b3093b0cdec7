/*
 * Turns priced races into a card as CSV, JSON or plain text, appended to a string the caller owns.
 * A constructor writes the document's head, race() prices the field once and hands the shared
 * result to the writer for the format, and finish() comes last to close the document. With exotics
 * on, a text or JSON race stays open after race() returns, because its daily doubles need the next
 * race's chances; the following race() or finish() then closes it. The JSON is put together by
 * hand, so its commas and brackets depend on that order of calls and on the count of races written
 * so far.
 */
#include "card/card_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "card/csv_table.h"
#include "card/money.h"
#include "odds/odds_text.h"
#include "odds/probability.h"
#include "pc/unicode_text.h"

namespace card {
namespace {

// Text lines are laid out for this many columns: the fixed columns take their widths and the name
// column gets at most what is left.
constexpr int kWidth = 80;
// These widths, and those below, are least widths and not limits. A longer text is written whole
// and pushes the rest of its line to the right.
constexpr int kRankWidth = 4, kNumberWidth = 7, kFactorWidth = 5;
constexpr int kChanceWidth = 7, kOddsWidth = 7, kValueWidth = 7, kPostWidth = 4;
constexpr int kStakeWidth = 9;

// Callers pass a width less a length, which goes below zero when the text is too long. Cast to
// size_t, such a count would ask for an enormous string, hence the test.
void pad(std::string& out, int count) {
    if (count > 0) out.append(static_cast<size_t>(count), ' ');
}

void left(std::string& out, std::string_view text, int width) {
    out += text;
    pad(out, width - static_cast<int>(text.size()));
}

}  // namespace

// Returns the end of the text, which has no terminator the caller may count on. The short way for
// one or two decimals puts the point and the digits without looking at `last`, so the buffer must
// have room for them.
char* write_fixed(char* first, char* last, double value, int decimals) {
    // A chance or a value away from a tie between two of its last digits is rounded at once,
    // exactly: the product's error is far below the margin. A tie goes the long, exact way.
    if (decimals == 1 || decimals == 2) {
        const int64_t unit = decimals == 1 ? 10 : 100;
        // With two decimals, 0.256 scales to 25.6 and rounds to 26, which is written as 0, a
        // point, then 2 and 6.
        const double scaled = value * static_cast<double>(unit);
        // Negative values, minus zero among them, go to printf for their sign; infinity and NaN
        // fail the comparison and go there too. The bound keeps the cast to int64_t in range and
        // the product's error, about 1e-7 at 1e9, under the 1e-6 margin. With two decimals 0.125
        // scales to 12.5, a tie, and takes the long way.
        if (!std::signbit(value) && scaled < 1e9 &&
            std::fabs(scaled - std::trunc(scaled) - 0.5) > 1e-6) {
            auto n = static_cast<int64_t>(std::nearbyint(scaled));
            char* p = std::to_chars(first, last, n / unit).ptr;
            *p++ = '.';
            // The remainder is written digit by digit so that its leading zero stays: 1.05 gives
            // 105, then 1 before the point and 0 and 5 after it.
            n %= unit;
            if (decimals == 2) *p++ = static_cast<char>('0' + n / 10);
            *p++ = static_cast<char>('0' + n % 10);
            return p;
        }
    }
    // printf itself: the page's C++ library has no std::to_chars for a double.
    const int room = static_cast<int>(std::min<std::ptrdiff_t>(last - first, 1 << 20));
    const int n = std::snprintf(first, static_cast<size_t>(room), "%.*f", decimals, value);
    // snprintf returns the length the full text would have, or a negative number on failure. The
    // clamp turns these into the bytes really there: at most room - 1, since the last byte is the
    // terminator, and none on failure.
    return first + std::clamp(n, 0, room - 1);
}

namespace {

// Whole numbers and fixed decimals through one small buffer: no string made for a number.
class Number {
  public:
    explicit Number(int64_t value)
        : end_(std::to_chars(buffer_, buffer_ + sizeof buffer_, value).ptr) {}
    // As printf's "%.*f" writes it.
    Number(double value, int decimals)
        : end_(write_fixed(buffer_, buffer_ + sizeof buffer_, value, decimals)) {}
    // The view points into this object, so it is good only while the Number lives. A temporary
    // lasts to the end of the full expression, which is enough for an argument; a view that is
    // kept needs a named Number, as in start_line.
    operator std::string_view() const { return {buffer_, static_cast<size_t>(end_ - buffer_)}; }

  private:
    char buffer_[352];  // the longest fixed text of a double
    // Points into this object's own buffer_, so a Number is used where it is made and not copied:
    // a copy's end_ would still point into the first one's buffer.
    char* end_;
};

// A line written through a pointer into room made for it, then put on the text at once: a card
// writes a line for every starter, and appending piece by piece was most of that time.
class Cursor {
  public:
    // Room for at most `room` bytes, in `scratch`; end() puts them on the end of `out`.
    Cursor(std::string& out, std::vector<char>& scratch, size_t room) : out_(out) {
        // The scratch grows and is not shrunk here, so one block of memory serves line after line.
        // Two Cursors on the same scratch must not be in use together: they would write over each
        // other, and a resize would move the bytes under the first.
        if (scratch.size() < room) scratch.resize(room);
        start_ = p_ = scratch.data();
    }
    // Nothing here or in the other writing methods checks the room left. The `room` given to the
    // constructor must cover the longest line the caller can write, so a new column needs its
    // bytes added there.
    void add(char c) { *p_++ = c; }
    void add(std::string_view text) {
        if (text.empty()) return;  // an empty view may have no bytes to point at
        std::memcpy(p_, text.data(), text.size());
        p_ += text.size();
    }
    void pad(int count) {
        if (count <= 0) return;
        std::memset(p_, ' ', static_cast<size_t>(count));
        p_ += count;
    }
    // Widths are counted in bytes, so text aligned by this or by left() lines up if it is ASCII.
    // Names, which may be more, are measured by name_columns and padded by hand.
    void right(std::string_view text, int width) {
        pad(width - static_cast<int>(text.size()));
        add(text);
    }
    void left(std::string_view text, int width) {
        add(text);
        pad(width - static_cast<int>(text.size()));
    }
    // Drops the blanks that empty columns leave at the end of a line. It stops at start_, so text
    // already in `out` is not touched.
    void rstrip() {
        while (p_ > start_ && p_[-1] == ' ') --p_;
    }
    // A whole number, right-aligned in `width`: its digits made in place, from the last.
    void number(int64_t value, int width = 0) {
        // The longest int64_t takes 20 bytes, 19 digits and a sign.
        char digits[24];
        char* d = digits + sizeof digits;
        // Negated as unsigned because the lowest int64_t has no positive counterpart of its own
        // type; here it becomes 9223372036854775808 without overflow.
        uint64_t n = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        // The test comes after the first digit, so that zero is written as 0 and not as nothing.
        do {
            *--d = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0);
        if (value < 0) *--d = '-';
        const int size = static_cast<int>(digits + sizeof digits - d);
        for (int i = size; i < width; ++i) *p_++ = ' ';
        while (d < digits + sizeof digits) *p_++ = *d++;
    }
    // Until this is called nothing of the line is in `out`; a Cursor that goes away without it
    // leaves no text behind.
    void end() { out_.append(start_, static_cast<size_t>(p_ - start_)); }
    // Where the next bytes go, for a writer of its own; then how many it wrote.
    char* at() { return p_; }
    // The caller must already have written these n bytes at at(), within the room.
    void advance(size_t n) { p_ += n; }

  private:
    std::string& out_;
    char* start_;
    char* p_;
};

// The most a number takes: an int64's digits and sign, or a percentage or value at its decimals.
constexpr size_t kNumberRoom = 24;

// What the odds columns show of one starter: its value against the tote's odds where it has
// them, else against its morning line.
struct Chance {
    double probability;
    std::optional<double> fair;  // none for a chance too small to hold in a double
    // None where the starter has no price at all; 0 where it has a price but no fair odds to set
    // it against.
    std::optional<double> value;
    std::string_view against;  // "odds", "morning_line", or empty
};

// Shared by the text, CSV and JSON writers, so that a starter shows the same price and value in
// each format.
Chance chance_of(const EntrantView& e, double probability) {
    Chance c{probability, std::nullopt, std::nullopt, {}};
    // A chance of zero would divide by zero, so its fair odds stay empty: the chances table then
    // passes on infinite odds, CSV leaves the cell blank and JSON writes null.
    if (probability > 0) c.fair = odds::fair_odds(probability);
    // The tote's odds go before the morning line when both are known, and `against` records which
    // one the value was worked out from.
    const std::optional<double>& price = e.odds ? e.odds : e.morning_line;
    if (price) {
        c.value = c.fair ? odds::value(*price, *c.fair) : 0;
        c.against = e.odds ? kOddsColumn : kMorningLineColumn;
    }
    return c;
}

// Whether any starter has a morning line settles if the race's table gets that column, and later
// which legend finish() writes.
bool any_morning_line(std::span<const StarterView> starters) {
    return std::any_of(starters.begin(), starters.end(),
                       [](const StarterView& s) { return s.entrant.morning_line.has_value(); });
}

bool any_tote_odds(std::span<const StarterView> starters) {
    return std::any_of(starters.begin(), starters.end(),
                       [](const StarterView& s) { return s.entrant.odds.has_value(); });
}

// The columns a name takes in a terminal: its bytes, unless it is more than ASCII.
int name_columns(std::string_view name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return static_cast<int>(pc::text_columns(name));
    return static_cast<int>(name.size());
}

// The name's column for the race, and the rank's text before it; a name too long for its
// column has a line of its own, the numbers under it.
struct NameColumn {
    // In terminal columns, not bytes; name_column sets it for a whole table, so heading and lines
    // agree.
    int width;
    // With a post, its column comes between the rank and the name: blank where it is 0.
    void start_line(Cursor& line, int rank, std::string_view name,
                    const int* post = nullptr) const {
        const Number number(rank);
        // Counts the columns really used before the name: a rank wider than its column widens it.
        // A one-digit rank gives 4 + 1 = 5, and a post column adds 4 + 1 for 10, so numbers under
        // a long name start where they do on the other lines.
        int lead = std::max(kRankWidth, static_cast<int>(std::string_view(number).size())) + 1;
        line.right(number, kRankWidth);
        line.add(' ');
        if (post) {
            const Number shown(*post);
            // A post of 0 is left blank but still measured as the text 0 below; that is narrower
            // than the column, so the lead comes out right.
            line.right(*post > 0 ? std::string_view(shown) : std::string_view(), kPostWidth);
            line.add(' ');
            lead += std::max(kPostWidth, static_cast<int>(std::string_view(shown).size())) + 1;
        }
        const int columns = name_columns(name);
        // The name is written whole rather than cut. The blanks after the line break stand for the
        // lead and the name column, and the caller goes on writing its numbers as if nothing had
        // happened.
        if (columns > width) {
            line.add(name);
            line.rstrip();
            line.add('\n');
            line.pad(lead + width);
            return;
        }
        line.add(name);
        // Padded by columns and not by bytes, or a name with accented letters would pull its
        // numbers to the left.
        line.pad(width - columns);
    }
    // The most start_line writes for a name.
    size_t room(std::string_view name) const {
        // A long name needs its lead twice, once as text and once as blanks under it. A rank and a
        // post of 11 characters each, with a blank after each, make 24, so 48 of the 50 bytes the
        // first term allows.
        return 2 * (kNumberRoom + 1) + name.size() + static_cast<size_t>(width) + 1;
    }
};

NameColumn name_column(std::span<const StarterView> starters, int budget) {
    // Starts at the length of the heading Name, so short names do not make the column narrower
    // than its title.
    int longest = 4;
    for (const StarterView& s : starters) longest = std::max(longest, name_columns(s.entrant.name));
    // With a budget of 21, a longest name of 18 gives a column of 18, while one of 30 gives 21 and
    // start_line puts that name on a line of its own.
    return {std::min(longest, budget)};
}

// A text cell as CSV writes it, without a copy where it needs no quotes; one a spreadsheet
// would run as a formula after a '.
void csv(std::string& out, std::string_view text) {
    // Tested first because the text with its ' in front may also hold a comma or a quote, and so
    // goes through csv_field as well.
    if (opens_as_formula(text))
        out += csv_field("'" + std::string(text));
    else if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        out += text;
    else
        out += csv_field(text);
}

// A missing value leaves the cell empty; the caller still has to write the comma.
void csv_number(std::string& out, const std::optional<double>& value) {
    if (value) out += exact_number(*value);
}

constexpr std::string_view kHexDigits = "0123456789abcdef";

// A double as nlohmann writes it, into a buffer of kNumberRoom + 8: its length.
size_t json_number(char* buffer, double value) {
    // JSON has no way to write infinity or NaN, and nlohmann writes null for them too.
    if (!std::isfinite(value)) {
        std::memcpy(buffer, "null", 4);
        return 4;
    }
    // nlohmann's own conversion (Grisu2, with its ".0" and exponent forms), so that the digits
    // are those its writer gives the same double: at most 17 digits, a sign, a point, "e-308".
    const char* end = nlohmann::detail::to_chars(buffer, buffer + kNumberRoom + 8, value);
    // The text has no terminator, so callers must go by this length.
    return static_cast<size_t>(end - buffer);
}

// An entrant's object but for its name, its points and its numbers.
constexpr size_t kEntrantRoom = 640 + 11 * kNumberRoom;

// Exotics as nlohmann's dump(2) writes the list at the race's depth, written by hand as the
// rest of the document is: the page has no room for the library's writer.
void json_exotics(std::string& out, std::string_view key, const std::vector<ExoticView>& list,
                  bool pays) {
    // Opens with a comma, so the race's object must already hold a key, and ends without a line
    // break, so that another list or the closing brace can follow directly.
    out.append(",\n      \"").append(key).append("\": ");
    if (list.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    auto number = [&](const std::optional<double>& x) {
        if (x)
            append_json_number(out, *x);
        else
            out += "null";
    };
    for (size_t i = 0; i < list.size(); ++i) {
        const ExoticView& e = list[i];
        out += "        {\n          \"numbers\": ";
        // nlohmann keeps an empty array on one line, so the indented form is for arrays with
        // something in them.
        if (e.numbers.empty()) {
            out += "[]";
        } else {
            out += "[\n";
            for (size_t k = 0; k < e.numbers.size(); ++k) {
                out += "            ";
                out += std::to_string(e.numbers[k]);
                out += k + 1 < e.numbers.size() ? ",\n" : "\n";
            }
            out += "          ]";
        }
        out += ",\n          \"probability\": ";
        append_json_number(out, e.probability);
        out += ",\n          \"fair_odds\": ";
        // A chance of zero gives null here instead of a division by zero.
        number(e.probability > 0 ? std::optional<double>(1 / e.probability) : std::nullopt);
        // Without `pays` both keys are left out; with it, an exotic whose pay is not known keeps
        // them, as null.
        if (pays) {
            out += ",\n          \"pays\": ";
            number(e.pays);
            out += ",\n          \"value\": ";
            number(e.value());
        }
        out += i + 1 < list.size() ? "\n        },\n" : "\n        }\n";
    }
    out += "      ]";
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    // The plain runs between the characters to escape go on at once.
    size_t from = 0;
    // `from` marks the first byte not yet copied. For the three characters a"b the quote at 1
    // flushes a, moves `from` to 2 and adds its escape, and the last append after the loop brings
    // b.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c > 0x1F && c != '"' && c != '\\') continue;  // UTF-8 kept, as nlohmann does
        out.append(text.data() + from, i - from);
        from = i + 1;
        switch (c) {
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += "\\u00";
                out += kHexDigits[c >> 4];
                out += kHexDigits[c & 0xF];
        }
    }
    // Copies the run after the last escape, which is the whole text when nothing needed one.
    out.append(text.data() + from, text.size() - from);
    out += '"';
}

void append_json_number(std::string& out, double value) {
    char buffer[kNumberRoom + 8];
    out.append(buffer, json_number(buffer, value));
}

// For callers with just a scale and weights; the other settings of the Pricing keep their
// defaults.
CardWriter::CardWriter(Format format, const CardRules& rules, double scale,
                       const odds::Weights* weights, std::string& out)
    : CardWriter(format, rules, Pricing{scale, weights}, out) {}

CardWriter::CardWriter(Format format, const CardRules& rules, const Pricing& pricing,
                       std::string& out)
    : format_(format),
      pricing_(pricing),
      factors_(rules.factors),
      post_key_(rules.post_key),
      post_heading_(rules.post_heading),
      scale_(pricing.scale),
      weights_(pricing.weights),
      out_(out) {
    const std::string_view program = rules.program;
    for (size_t i = 0; i < factors_.size(); ++i) {
        // What stands before a factor's points is the same for each entrant, so it is escaped and
        // laid out once. The first key also opens the object and the later ones begin with a
        // comma; json_entrant then adds just the numbers, using the summed size for its room.
        std::string key = i == 0 ? "{\n            " : ",\n            ";
        append_json_string(key, factors_[i].name);
        point_keys_.push_back(key + ": ");
        point_keys_size_ += point_keys_.back().size();
    }
    switch (format_) {
        case Format::csv:
            // This order of columns is repeated by hand in csv_race, once for starters and once
            // for scratched entrants. A column added or moved here must change in both loops too,
            // under the same condition.
            out_.append("race,rank,name,").append(post_key_).append(",rating,behind");
            for (const Factor& f : factors_) out_.append(1, ',').append(f.name);
            out_ += ",probability,fair_odds,morning_line,odds,value,value_against,scratched";
            if (pricing_.staking) out_ += ",stake,hedge";
            if (pricing_.blend()) out_ += ",chance_from";
            out_ += '\n';
            break;
        case Format::json:
            // The layout of nlohmann's dump(2) of the document: keys in order, two blanks a level.
            out_ += "{\n  \"program\": ";
            append_json_string(out_, program);
            out_ += ",\n  \"scale\": ";
            append_json_number(out_, scale_);
            out_ += ",\n  \"weights\": ";
            json_weights();
            json_pricing();
            out_ += ",\n  \"factors\": ";
            if (factors_.empty()) {
                out_ += "[]";
            } else {
                out_ += "[\n";
                for (size_t i = 0; i < factors_.size(); ++i) {
                    out_ += "    ";
                    append_json_string(out_, factors_[i].name);
                    out_ += i + 1 < factors_.size() ? ",\n" : "\n";
                }
                out_ += "  ]";
            }
            // The list is not opened yet: json_race writes the bracket with the first race, and
            // finish() writes an empty list if no race came.
            out_ += ",\n  \"races\": ";
            break;
        case Format::text:
            break;
    }
}

// Makes a writer for some of the races, with text of its own. It writes no head, and
// `races_before` lets it put the comma or blank line before its first race as the whole card
// would. The caller joins the texts in order and calls absorb() for what finish() needs. Neither
// step carries open_ across, so daily doubles join races given to the same writer.
CardWriter::CardWriter(const CardWriter& whole, std::string& out, size_t races_before)
    : format_(whole.format_),
      pricing_(whole.pricing_),
      factors_(whole.factors_),
      post_key_(whole.post_key_),
      post_heading_(whole.post_heading_),
      scale_(whole.scale_),
      weights_(whole.weights_),
      out_(out),
      races_(races_before),
      point_keys_(whole.point_keys_),
      point_keys_size_(whole.point_keys_size_) {}

void CardWriter::absorb(const CardWriter& part) {
    // A part counts on from its races_before, so its count is already a running total and the
    // counts are not added. Parts begun at 0 and 3 with three and two races hold 3 and 5, and the
    // larger is the card's 5, whatever the order of absorbing.
    races_ = std::max(races_, part.races_);
    // finish() picks its legend by these flags, so a price seen in one part must reach the writer
    // that finishes the card.
    morning_lines_ = morning_lines_ || part.morning_lines_;
    tote_odds_ = tote_odds_ || part.tote_odds_;
}

void CardWriter::race(std::string_view name, std::span<const StarterView> starters,
                      std::span<const EntrantView> scratched) {
    // Must come before the previous race is closed, since the daily doubles multiply out from both
    // races' chances and numbers.
    price(name, starters);
    // The race before is closed ahead of this one's text: its doubles and, in JSON, its closing
    // brace belong in front of the next race's opening.
    if (open_.open) close_race(&priced_.chances, &numbers_, name);
    switch (format_) {
        case Format::csv:
            csv_race(name, starters, scratched);
            break;
        case Format::json:
            json_race(name, starters, scratched);
            break;
        case Format::text:
            text_race(name, starters, scratched);
            break;
    }
    // Counted after the writing, because json_race and text_race take a count of 0 to mean the
    // first race.
    ++races_;
    // Chances and numbers are set aside in open_ because the next call to price() replaces priced_
    // and numbers_ before this race is closed. CSV has no rows for doubles, so nothing is kept for
    // it.
    if (pricing_.exotics > 0 && format_ != Format::csv)
        open_ = {true, std::string(name), priced_.chances, numbers_};
}

void CardWriter::finish() {
    // The last race has no race after it, so null pointers are passed: JSON gets an empty list of
    // doubles and its brace, and text gets nothing.
    if (open_.open) close_race(nullptr, nullptr, {});
    switch (format_) {
        case Format::csv:
            return;
        case Format::json:
            // With no race written the list was not opened either, so the whole of it is written
            // here.
            out_ += races_ == 0 ? "[]\n}\n" : "\n  ]\n}\n";
            return;
        case Format::text:
            break;
    }
    // A text card without races stays empty, with no legend to tables that are not there.
    if (races_ == 0) return;
    out_ += "\nPoints of each factor, as they count in the rating:\n";
    for (const Factor& f : factors_) {
        out_ += "  ";
        left(out_, f.heading, kFactorWidth);
        out_.append(f.meaning).append(1, '\n');
    }
    if (weights_) weights_legend();
    out_ += "\nWin % is each starter's chance by the logit of the ratings at scale " +
            exact_number(scale_) +
            "\n(--scale); Fair is 1 / chance as the tote board writes odds.\n";
    // The Value column measures against different prices in the two cases, so each has its own
    // wording. With neither kind of price on the card there is no such column, and neither text is
    // written.
    if (morning_lines_ && !tote_odds_)
        out_ +=
            "ML is the morning line; Value is its decimal odds over the fair odds, and +\n"
            "marks an overlay: a price that pays more than the chance is worth.\n";
    if (tote_odds_)
        out_ +=
            "Odds are the tote's and ML the morning line; Value is the decimal odds over the\n"
            "fair odds, of the tote's where a starter has them, else of its morning line; +\n"
            "marks an overlay: a price that pays more than the chance is worth.\n";
    text_pricing();
}

// What the weights are and what they did, under the factors' legend.
void CardWriter::weights_legend() {
    out_ +=
        "\nRated with your weights (--weights): the rating is the sum of each factor's\n"
        "points times its weight, rounded to a whole point; the factor columns are the\n"
        "points before they are weighed.\n";
    std::string line = " ";
    // Stops at the shorter of the two lists, so a factor without a weight is not listed.
    for (size_t k = 0; k < factors_.size() && k < weights_->thousandths.size(); ++k) {
        const std::string item =
            "  " + std::string(factors_[k].heading) + " x" + weight_text(weights_->thousandths[k]);
        // An item goes to the next line whole, so a heading is not parted from its weight.
        if (line.size() + item.size() > static_cast<size_t>(kWidth)) {
            out_.append(line).append(1, '\n');
            line = " ";
        }
        line += item;
    }
    out_.append(line).append(1, '\n');
}

// The weights by factor's name, or null, as nlohmann's dump(2) writes them.
void CardWriter::json_weights() {
    // No weights, and weights with no factor to go with, both end as null.
    const size_t n = weights_ ? std::min(factors_.size(), weights_->thousandths.size()) : 0;
    if (n == 0) {
        out_ += "null";
        return;
    }
    out_ += "{\n";
    for (size_t k = 0; k < n; ++k) {
        out_ += "    ";
        append_json_string(out_, factors_[k].name);
        out_ += ": ";
        // Cast before dividing, so that the fraction of a weight is kept.
        append_json_number(out_, static_cast<double>(weights_->thousandths[k]) / odds::kWeightUnit);
        out_ += k + 1 < n ? ",\n" : "\n";
    }
    out_ += "  }";
}

void CardWriter::text_race(std::string_view name, std::span<const StarterView> starters,
                           std::span<const EntrantView> scratched) {
    const int factor_columns = static_cast<int>(factors_.size()) * kFactorWidth;
    // What the fixed columns leave for the name: with eight factors, 80 - 4 - 1 - 14 - 40 = 21.
    const int budget = kWidth - kRankWidth - 1 - 2 * kNumberWidth - factor_columns;
    const NameColumn names = name_column(starters, budget);
    // A blank line parts the races, and the first race has none before it. A writer made for a
    // later part starts above 0 and so writes it.
    if (races_ > 0) out_ += '\n';
    out_.append("Race ").append(name).append(1, '\n');
    {
        // The block ends this Cursor before the starters' lines use the same scratch_. The room
        // allows nine bytes a factor's heading, so longer headings need more here.
        Cursor head(out_, scratch_,
                    names.room("") + 2 * kNumberWidth + factors_.size() * (kFactorWidth + 4) + 1);
        head.right("Rank", kRankWidth);
        head.add(' ');
        head.left("Name", names.width);
        head.right("Rating", kNumberWidth);
        head.right("Behind", kNumberWidth);
        for (const Factor& f : factors_) head.right(f.heading, kFactorWidth);
        head.add('\n');
        head.end();
    }
    for (const StarterView& s : starters) {
        // The rating, the lengths behind and the points are each given the longest number plus a
        // full column of blanks.
        Cursor line(out_, scratch_,
                    names.room(s.entrant.name) +
                        (2 + s.entrant.points.size()) * (kNumberRoom + kFactorWidth) + 1);
        names.start_line(line, s.rank, s.entrant.name);
        line.number(s.entrant.rating, kNumberWidth);
        line.number(s.behind, kNumberWidth);
        for (int16_t points : s.entrant.points) line.number(points, kFactorWidth);
        line.rstrip();
        line.add('\n');
        line.end();
    }
    // A race with nothing but scratched entrants skips the chances, stakes and exotics and goes on
    // to the list of scratches.
    if (!starters.empty()) {
        out_ += '\n';
        chances_table(starters);
        if (priced_.from == ChanceFrom::blend) {
            // Dereferenced without a test: chances that come from the blend mean that the pricing
            // has one.
            const odds::Blend b = *pricing_.blend();
            char said[160];
            std::snprintf(said, sizeof said,
                          "Win %% is the blend of the model's chances and the tote's odds' "
                          "(model %g, public %g).\n",
                          b.model, b.public_odds);
            out_ += said;
        }
        if (pricing_.staking) {
            // Tells apart the two reasons for no stake: prices that offer no overlay, and no price
            // to bet at.
            const bool priced = std::any_of(starters.begin(), starters.end(), [](const auto& s) {
                return s.entrant.odds || s.entrant.morning_line;
            });
            if (priced_.staked > 0)
                out_ += "Stakes: " + amount_text(priced_.staked) + " on this race, of " +
                        amount_text(pricing_.staking->bankroll) + ".\n";
            else
                out_ += priced ? "Stakes: none, as no starter's price is an overlay.\n"
                               : "Stakes: none, as no starter has a price.\n";
        }
        // An exacta names two starters, so a smaller field has no table.
        if (pricing_.exotics > 0 && starters.size() >= 2) {
            out_ += '\n';
            // The columns point into exotics_, which stays as it is until the next call to
            // price().
            std::vector<std::pair<std::string, const std::vector<ExoticView>*>> columns = {
                {"Exacta", &exotics_.exactas}, {"Quinella", &exotics_.quinellas}};
            if (!exotics_.trifectas.empty()) columns.push_back({"Trifecta", &exotics_.trifectas});
            for (const std::string& l : exotics_table(columns, '-')) out_ += l + '\n';
            if (!exotics_.overlays.empty()) {
                std::string line = "Exacta overlays:";
                for (const ExoticView& e : exotics_.overlays) {
                    // snprintf cuts an item at 95 characters. Each overlay must have its pay and
                    // value, as both are read without a test.
                    char item[96];
                    std::snprintf(item, sizeof item, " %s pays $%s, value %.2f;",
                                  combination_text(e).c_str(), amount_text(*e.pays).c_str(),
                                  *e.value());
                    if (line.size() + std::strlen(item) > static_cast<size_t>(kWidth)) {
                        out_ += line + '\n';
                        line = " ";
                    }
                    line += item;
                }
                // Items end with a semicolon, so the last one's is turned into the full stop of
                // the sentence.
                line.back() = '.';
                out_ += line + '\n';
            }
        }
    }
    if (!scratched.empty()) {
        std::string& line = line_;
        line = "Scratched:";
        // Counted apart from line.size(), which is in bytes and would break lines too early for
        // names beyond ASCII.
        int columns = static_cast<int>(line.size());
        for (size_t i = 0; i < scratched.size(); ++i) {
            // The comma after a name counts as part of it, so that it cannot fall past the last
            // column; the last name has none.
            const int item = name_columns(scratched[i].name) + (i + 1 < scratched.size() ? 1 : 0);
            if (columns + 1 + item > kWidth) {
                out_.append(line).append(1, '\n');
                line = " ";
                // A carried-on line begins with one blank and the blank before the name follows,
                // which indents it by two.
                columns = 1;
            }
            line.append(1, ' ').append(scratched[i].name);
            if (i + 1 < scratched.size()) line += ',';
            columns += 1 + item;
        }
        out_.append(line).append(1, '\n');
    }
    // Gathered over the races for the legend, which finish() writes once for the card.
    morning_lines_ = morning_lines_ || any_morning_line(starters);
    tote_odds_ = tote_odds_ || any_tote_odds(starters);
}

void CardWriter::chances_table(std::span<const StarterView> starters) {
    const bool lines = any_morning_line(starters), tote = any_tote_odds(starters);
    // With both prices and stakes the name gets 80 - 5 - 5 - 7 - 7 - 7 - 7 - 9 - 9 = 24 columns,
    // and with none of them 56. The 2 added to the value's width is for the overlay mark after it.
    const int budget = kWidth - kRankWidth - 1 - kPostWidth - 1 - kChanceWidth - kOddsWidth -
                       (lines ? kOddsWidth : 0) - (tote ? kOddsWidth : 0) -
                       (lines || tote ? kValueWidth + 2 : 0) - (pricing_.staking ? kStakeWidth : 0);
    const NameColumn names = name_column(starters, budget);
    // The odds columns' most: three tote odds, two numbers and the overlay's mark.
    constexpr size_t kOddsRoom = 3 * kNumberRoom + 3 * (kOddsWidth + 8) + kPostWidth + 4;
    {
        Cursor head(out_, scratch_, names.room("") + kOddsRoom + 1);
        head.right("Rank", kRankWidth);
        head.add(' ');
        head.right(post_heading_, kPostWidth);
        head.add(' ');
        head.left("Name", names.width);
        head.right("Win %", kChanceWidth);
        head.right("Fair", kOddsWidth);
        if (lines) head.right("ML", kOddsWidth);
        if (tote) head.right("Odds", kOddsWidth);
        // The blank after the heading stands over the place of the h that marks a hedge, so the
        // title lines up with the amounts.
        if (pricing_.staking) head.right("Stake ", kStakeWidth);
        if (lines || tote) head.right("Value", kValueWidth);
        head.rstrip();
        head.add('\n');
        head.end();
    }
    // In the order of the starters, because price() fills its inputs in that order; the stakes and
    // hedges are read by the same index.
    const std::vector<double>& p = priced_.chances;
    for (size_t i = 0; i < starters.size(); ++i) {
        const StarterView& s = starters[i];
        const EntrantView& e = s.entrant;
        const Chance c = chance_of(e, p[i]);
        Cursor line(out_, scratch_, names.room(e.name) + kOddsRoom + kNumberRoom + 8);
        names.start_line(line, s.rank, e.name, &e.post);
        line.right(Number(100 * c.probability, 1), kChanceWidth);
        // Missing fair odds, from a chance too small, are handed on as infinite odds.
        line.right(odds::tote_odds(c.fair.value_or(INFINITY)), kOddsWidth);
        if (lines) line.right(e.morning_line ? odds::tote_odds(*e.morning_line) : "", kOddsWidth);
        if (tote) line.right(e.odds ? odds::tote_odds(*e.odds) : "", kOddsWidth);
        if (pricing_.staking) {
            // A stake ends with h for a hedge or with a blank, which keeps the amounts aligned; no
            // stake leaves the column empty.
            const std::string stake = priced_.stakes[i] > 0 ? amount_text(priced_.stakes[i]) +
                                                                  (priced_.hedges[i] ? "h" : " ")
                                                            : std::string();
            line.right(stake, kStakeWidth);
        }
        if (c.value) {
            line.right(Number(*c.value, 2), kValueWidth);
            // Tested on the unrounded value, and strictly: a value of 1.004 prints as 1.00 with
            // the mark, while exactly 1 has none.
            if (*c.value > 1) line.add(" +");
        }
        line.rstrip();
        line.add('\n');
        line.end();
    }
}

void CardWriter::csv_race(std::string_view name, std::span<const StarterView> starters,
                          std::span<const EntrantView> scratched) {
    const std::vector<double>& p = priced_.chances;
    // The race's name as CSV writes it, once for all its rows.
    line_.clear();
    // Quoting is worked out once; the scratched rows below use line_ again, so nothing in between
    // may overwrite it.
    csv(line_, name);
    for (size_t i = 0; i < starters.size(); ++i) {
        const StarterView& s = starters[i];
        const EntrantView& e = s.entrant;
        const Chance c = chance_of(e, p[i]);
        // The name quoted, a ' before it where it would open as a formula.
        Cursor row(out_, scratch_,
                   line_.size() + 2 * e.name.size() + 4 +
                       (3 + e.points.size()) * (kNumberRoom + 1) + 5 * (kNumberRoom + 9) +
                       c.against.size() + 64);
        row.add(line_);
        row.add(',');
        row.number(s.rank);
        row.add(',');
        // The same three cases as csv(), written into the row's room instead of onto a string.
        if (opens_as_formula(e.name))
            row.add(csv_field("'" + std::string(e.name)));
        else if (e.name.find_first_of(",\"\r\n") == std::string_view::npos)
            row.add(e.name);
        else
            row.add(csv_field(e.name));
        row.add(',');
        // A post of 0 means none is known, and its cell stays empty.
        if (e.post > 0) row.number(e.post);
        row.add(',');
        row.number(e.rating);
        row.add(',');
        row.number(s.behind);
        for (int16_t points : e.points) {
            row.add(',');
            row.number(points);
        }
        // The chances as exact_number writes them, made in place.
        auto exact = [&](const std::optional<double>& value) {
            // Written straight into the row's bytes. json_number may want kNumberRoom + 8 of them,
            // which is why the room above counts these five columns at kNumberRoom + 9, comma
            // included.
            if (value) row.advance(json_number(row.at(), *value));
        };
        row.add(',');
        exact(c.probability);
        row.add(',');
        exact(c.fair);
        row.add(',');
        exact(e.morning_line);
        row.add(',');
        exact(e.odds);
        row.add(',');
        exact(c.value);
        row.add(',');
        row.add(c.against);
        row.add(",N");
        // The row must reach out_ here, because the optional columns below are appended to out_
        // directly.
        row.end();
        if (pricing_.staking)
            out_.append(1, ',')
                .append(amount_text(priced_.stakes[i]))
                .append(priced_.hedges[i] ? ",Y" : ",N");
        if (pricing_.blend()) out_.append(1, ',').append(chance_from_name(priced_.from));
        out_ += '\n';
    }
    for (const EntrantView& e : scratched) {
        out_ += line_;
        // The two commas enclose the empty rank. Further on, the lengths behind, the chance, the
        // fair odds, the value and what it is against are left empty in the same way, so the cells
        // stay under the header's columns.
        out_ += ",,";
        csv(out_, e.name);
        out_ += ',';
        if (e.post > 0) out_ += Number(e.post);
        out_.append(1, ',').append(Number(e.rating)).append(1, ',');
        for (int16_t points : e.points) out_.append(1, ',').append(Number(points));
        out_ += ",,,";
        csv_number(out_, e.morning_line);
        out_ += ',';
        csv_number(out_, e.odds);
        out_ += ",,,Y";
        // An empty stake and an empty hedge, to match the header when staking is on.
        if (pricing_.staking) out_ += ",,";
        if (pricing_.blend()) out_ += ',';
        out_ += '\n';
    }
}

void CardWriter::json_race(std::string_view name, std::span<const StarterView> starters,
                           std::span<const EntrantView> scratched) {
    // The first race opens the list that the constructor left after its key; later ones bring the
    // comma that follows the race before.
    out_ += races_ == 0 ? "[\n    {\n      \"race\": " : ",\n    {\n      \"race\": ";
    append_json_string(out_, name);
    out_ += ",\n      \"chance_from\": \"";
    out_ += chance_from_name(priced_.from);
    out_ += "\",\n      \"entrants\": ";
    if (starters.empty() && scratched.empty()) {
        out_ += "[]";
    } else {
        out_ += "[\n";
        const std::vector<double>& p = priced_.chances;
        for (size_t i = 0; i < starters.size(); ++i) {
            if (i > 0) out_ += ",\n";
            json_entrant(starters[i].entrant, &starters[i], p[i], i);
        }
        for (size_t i = 0; i < scratched.size(); ++i) {
            // The first scratched entrant needs a comma too if starters were written before it.
            if (i > 0 || !starters.empty()) out_ += ",\n";
            json_entrant(scratched[i], nullptr, 0);
        }
        out_ += "\n      ]";
    }
    if (pricing_.staking) {
        out_ += ",\n      \"staked\": ";
        append_json_number(out_, priced_.staked);
    }
    if (pricing_.exotics > 0) {
        // Exactas show their pays whenever the pricing knows them, while the overlays get a key of
        // their own just in that case.
        json_exotics(out_, "exactas", exotics_.exactas, pricing_.pays != nullptr);
        json_exotics(out_, "quinellas", exotics_.quinellas, false);
        json_exotics(out_, "trifectas", exotics_.trifectas, false);
        if (pricing_.pays) json_exotics(out_, "exacta_overlays", exotics_.overlays, true);
        // The race stays open for its daily doubles, which need the next race.
        return;
    }
    out_ += "\n    }";
}

// An entrant's object; a scratched one (no starter) has no rank, place or chance.
void CardWriter::json_entrant(const EntrantView& e, const StarterView* starter, double probability,
                              size_t at) {
    // Escaped before the Cursor is made, because the room depends on the result: a control
    // character can grow from one byte to six.
    line_.clear();
    append_json_string(line_, e.name);
    // A scratched entrant has no chance, nor odds, nor value.
    const Chance c =
        starter ? chance_of(e, probability) : Chance{0, std::nullopt, std::nullopt, {}};
    Cursor o(out_, scratch_,
             kEntrantRoom + line_.size() + point_keys_size_ + factors_.size() * kNumberRoom);
    auto whole = [&](bool given, int64_t n) {
        if (given)
            o.add(Number(n));
        else
            o.add("null");
    };
    // None becomes null, as JSON readers expect the key to be there for each entrant.
    auto real = [&](const std::optional<double>& x) {
        if (!x) return o.add("null");
        char buffer[kNumberRoom + 8];
        o.add({buffer, json_number(buffer, *x)});
    };
    o.add("        {\n          \"rank\": ");
    // The pointer serves as the flag, and the conditional keeps it from being read when it is
    // null.
    whole(starter, starter ? starter->rank : 0);
    o.add(",\n          \"name\": ");
    o.add(line_);
    o.add(",\n          \"");
    o.add(post_key_);
    o.add("\": ");
    whole(e.post > 0, e.post);
    o.add(",\n          \"rating\": ");
    o.number(e.rating);
    o.add(",\n          \"behind\": ");
    whole(starter, starter ? starter->behind : 0);
    o.add(",\n          \"points\": ");
    // nlohmann leaves an object nothing was put in as null.
    if (factors_.empty()) o.add("null");
    for (size_t i = 0; i < factors_.size(); ++i) {
        // Runs over the factors, so an entrant must have points for each of them, in the factors'
        // order.
        o.add(point_keys_[i]);
        o.number(e.points[i]);
    }
    if (!factors_.empty()) o.add("\n          }");
    o.add(",\n          \"probability\": ");
    real(starter ? std::optional<double>(c.probability) : std::nullopt);
    o.add(",\n          \"fair_odds\": ");
    real(c.fair);
    o.add(",\n          \"morning_line\": ");
    real(e.morning_line);
    o.add(",\n          \"odds\": ");
    real(e.odds);
    o.add(",\n          \"value\": ");
    real(c.value);
    o.add(",\n          \"value_against\": ");
    if (c.against.empty()) {
        o.add("null");
    } else {
        o.add('"');
        o.add(c.against);
        o.add('"');
    }
    if (pricing_.staking) {
        o.add(",\n          \"stake\": ");
        if (starter) {
            char buffer[kNumberRoom + 8];
            // `at` is the starter's place in the race and the index into the priced results; a
            // scratched entrant has none and takes the other branch.
            o.add({buffer, json_number(buffer, priced_.stakes[at])});
            o.add(priced_.hedges[at] ? ",\n          \"hedge\": true"
                                     : ",\n          \"hedge\": false");
        } else {
            o.add("null,\n          \"hedge\": false");
        }
    }
    o.add(starter ? ",\n          \"scratched\": false\n        }"
                  : ",\n          \"scratched\": true\n        }");
    o.end();
}

void CardWriter::price(std::string_view name, std::span<const StarterView> starters) {
    // inputs_ and numbers_ are filled in step with the starters, so one index finds a starter's
    // chance, stake, hedge and number. The writers depend on this order.
    inputs_.clear();
    numbers_.clear();
    for (const StarterView& s : starters) {
        inputs_.push_back(
            {static_cast<double>(s.entrant.rating), s.entrant.morning_line, s.entrant.odds});
        numbers_.push_back(s.entrant.post);
    }
    priced_ = price_race(inputs_, pricing_);
    // Cleared even with exotics off, so that nothing of an earlier race can be left in it.
    exotics_ = {};
    if (pricing_.exotics > 0) exotics_ = race_exotics(name, priced_.chances, numbers_, pricing_);
}

void CardWriter::close_race(const std::vector<double>* next_chances,
                            const std::vector<int>* next_numbers, std::string_view next_name) {
    std::vector<ExoticView> doubles;
    // Needs this race's chances and the next one's; if either race has no starters, the list stays
    // empty.
    if (next_chances && !open_.chances.empty() && !next_chances->empty())
        doubles = daily_doubles(open_.chances, open_.numbers, *next_chances, *next_numbers,
                                pricing_.exotics);
    switch (format_) {
        case Format::json:
            // Written even when empty, so that with exotics on a race's object has the key whether
            // or not a race follows.
            json_exotics(out_, "doubles", doubles, false);
            out_ += "\n    }";
            break;
        case Format::text:
            if (!doubles.empty()) {
                out_ += "\nDaily double of race " + open_.name + " and race " +
                        std::string(next_name) + ", this race's winner first:\n";
                // Three columns of one list.
                const size_t third = (doubles.size() + 2) / 3;
                std::vector<std::vector<ExoticView>> parts(3);
                for (size_t i = 0; i < doubles.size(); ++i) parts[i / third].push_back(doubles[i]);
                std::vector<std::pair<std::string, const std::vector<ExoticView>*>> columns;
                // Taken by reference because the columns keep pointers to the parts; a copy would
                // be gone after its turn of the loop.
                for (const auto& part : parts)
                    if (!part.empty()) columns.push_back({"Double", &part});
                for (const std::string& l : exotics_table(columns, '/')) out_ += l + '\n';
            }
            break;
        case Format::csv:
            break;
    }
    // Without this, the next race() or finish() would close the same race again.
    open_.open = false;
}

// Comes between the weights and the factors in the head. Each group starts with its own comma, so
// one whose setting is off can be left out without a trace.
void CardWriter::json_pricing() {
    if (pricing_.exotics > 0) {
        const odds::Discounts d = pricing_.discounts();
        out_ += ",\n  \"exotics\": ";
        out_ += std::to_string(pricing_.exotics);
        out_ += ",\n  \"discounts\": {\n    \"second\": ";
        append_json_number(out_, d.second);
        out_ += ",\n    \"third\": ";
        append_json_number(out_, d.third);
        out_ += "\n  }";
    }
    if (pricing_.staking) {
        out_ += ",\n  \"bankroll\": {\n    \"amount\": ";
        append_json_number(out_, pricing_.staking->bankroll);
        out_ += ",\n    \"kelly\": ";
        append_json_number(out_, pricing_.staking->fraction);
        out_ += ",\n    \"unit\": ";
        append_json_number(out_, pricing_.staking->unit);
        out_ += "\n  }";
    }
    if (const auto b = pricing_.blend()) {
        out_ += ",\n  \"blend\": {\n    \"model\": ";
        append_json_number(out_, b->model);
        out_ += ",\n    \"public\": ";
        append_json_number(out_, b->public_odds);
        out_ += "\n  }";
    }
}

namespace {

// A paragraph in lines of at most 80 columns, broken at blanks.
void append_wrapped(std::string& out, const std::string& text) {
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view word(text.data() + at, end - at);
        // The 1 is the blank before the word. A word longer than the width gets a line of its own,
        // uncut.
        if (!line.empty() && line.size() + 1 + word.size() > static_cast<size_t>(kWidth)) {
            out += line + '\n';
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        // Steps over the blank; after the last word it lands past the end of the text, which ends
        // the loop.
        at = end + 1;
    }
    if (!line.empty()) out += line + '\n';
}

}  // namespace

// The last part of the text legend, with a paragraph for each setting that is on. It goes by the
// settings and not by the races, so the blend is explained even if no race on the card was priced
// by it.
void CardWriter::text_pricing() {
    if (const auto b = pricing_.blend()) {
        char said[320];
        std::snprintf(said, sizeof said,
                      "A race where every starter has the tote's odds is priced by the blend of "
                      "the model's chances and the public's (--weights: model %g, public %g).",
                      b->model, b->public_odds);
        append_wrapped(out_, said);
    }
    if (pricing_.staking) {
        const Staking& st = *pricing_.staking;
        append_wrapped(out_, "Stake: " + exact_number(st.fraction) +
                                 " of Kelly's stakes (--kelly) on a bankroll of " +
                                 amount_text(st.bankroll) +
                                 " (--bankroll), all the race's bets together, at the price in "
                                 "use, each rounded down to " +
                                 amount_text(st.unit) +
                                 " (--unit); h marks a hedge, a stake on a starter without value "
                                 "that covers the others. The tote's odds move with every bet, "
                                 "the stakes' own included; the stakes leave that out.");
    }
    if (pricing_.exotics > 0) {
        const odds::Discounts d = pricing_.discounts();
        const std::string how =
            d == odds::Discounts{}
                ? std::string("Harville's formula")
                : "Harville's formula with the discounts of --weights, second " +
                      exact_number(d.second) + " and third " + exact_number(d.third);
        append_wrapped(out_, "Exotics: the " + std::to_string(pricing_.exotics) +
                                 " likeliest of each kind (--exotics) by " + how +
                                 ", from the win chances; $2 fair is what a $2 ticket must pay "
                                 "to be worth its chance (2/chance)" +
                                 (pricing_.pays ? ", and + marks an exacta whose probable pay "
                                                  "is more."
                                                : "."));
    }
}

}  // namespace card
