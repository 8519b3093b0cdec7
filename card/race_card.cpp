/*
 * Reads a card's CSV into ranked races, or into lines of faults that say where the card is wrong.
 * read_card has CardRows check the header and then each row, groups the entrants by race in the
 * order the races first appear, ranks them and adds the warnings. A row is rated by the program's
 * CardRules, then given its race night and wagers; a fault anywhere means messages and no races.
 * Columns finds names by their address or by content, so that rows look values up quickly.
 * WarningLimit carries counts from race to race, and needs each race started and ended in turn and
 * the card ended last.
 */
#include "card/race_card.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <unordered_map>

#include "card/csv_table.h"
#include "card/money.h"
#include "forms/field_rules.h"
#include "kit/text.h"
#include "odds/odds_text.h"
#include "odds/probability.h"
#include "pc/quoted.h"
#include "pc/unicode_text.h"
#include "pc/utf8.h"

namespace card {
// Walks ASCII by the byte and the rest by whole UTF-8 characters. Bytes that are no UTF-8 are
// stepped over and not reported, so a caller that minds them asks pc::valid_utf8 as well, as the
// header check does.
bool has_control(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (const auto byte = static_cast<uint8_t>(s[i]); byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) return true;  // ASCII's controls, C0 and DEL
            ++i;
            continue;
        }
        const pc::Utf8Char c = pc::utf8_at(s, i);
        if (c.bytes && pc::is_unprintable(c.code)) return true;
        // No bytes means no character could be read here; the step of 1 keeps the loop from
        // standing still.
        i += c.bytes ? c.bytes : 1;
    }
    return false;
}

namespace {

using pc::quoted;

bool ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool in(std::span<const std::string_view> list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Two digits, as read_race_night lets whole_number take for a finish: the two must change
// together.
constexpr int kLastPlace = 99;

// The user's own columns of a row: the bet, the date and the track.
void read_wagers(const Row& row, Entrant& e, std::vector<Refusal>& refused) {
    auto refuse = [&](std::string_view column, std::string_view value, std::string message) {
        refused.push_back({std::string(column), std::string(value), std::move(message)});
    };
    // A column the card lacks and an empty cell both come out as "", and neither is refused.
    if (const std::string_view bet = row.value(kBetColumn).value_or(""); !bet.empty()) {
        if (const auto amount = read_amount(bet))
            e.bet = *amount;
        else
            refuse(kBetColumn, bet,
                   "a bet is the amount staked to win, above 0 with at most two decimals, such "
                   "as 20 or 12.50 (none: empty)");
    }
    if (const std::string_view date = row.value(kDateColumn).value_or(""); !date.empty()) {
        if (is_date(date))
            e.date = date;
        else
            refuse(kDateColumn, date,
                   "a date is written YYYY-MM-DD, a day of the calendar, such "
                   "as 2024-05-03");
    }
    if (const std::string_view track = row.value(kTrackColumn).value_or(""); !track.empty()) {
        if (has_control(track))
            refuse(kTrackColumn, track, "a track's name is one line of printable characters");
        else
            e.track = track;
    }
}

// ASCII letters only, whatever the locale. Bytes from 0x80 up pass unchanged, so two accented
// letters are alike only when their bytes are.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Names ordered as same_name sees them, capitals and small letters alike.
bool name_before(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return upper(x) < upper(y); });
}

// A name's bytes as same_name sees them, small ASCII letters as capitals, summed eight at a time:
// equal for names same_name finds alike.
uint64_t capitals_sum(std::string_view name) {
    const char* const p = name.data();
    const size_t n = name.size();
    // Starting from the length tells apart names whose last words read the same once filled up
    // with zero bytes.
    uint64_t sum = n;
    auto add = [&](uint64_t word) {
        // Of each byte below 0x80, whether it is 'a' to 'z': its top bit, then the capital's.
        constexpr uint64_t kOnes = 0x0101010101010101u;
        // With the top bits cleared no byte's sum carries into the next: the most is 0x7F + 0x1F =
        // 0x9E.
        const uint64_t low = word & (kOnes * 0x7F);
        // Adding 0x1F sets the top bit from 'a' (0x61) up, and adding 5 sets it from 0x7B, the
        // byte after 'z', up. What has the first and not the second is a small letter; ~word drops
        // the bytes past ASCII, whose top bit was cleared above.
        const uint64_t small = (low + kOnes * (0x80 - 'a')) & ~(low + kOnes * (0x80 - 'z' - 1)) &
                               ~word & (kOnes * 0x80);
        // The mark 0x80 shifted right by 2 is 0x20, the step from a small letter to its capital:
        // 0x61 becomes 0x41. The multiplication carries differences upwards, and the shift on the
        // next line brings them down again for the next word.
        sum = (sum ^ (word - (small >> 2))) * 0x9E3779B97F4A7C15u;
        sum ^= sum >> 29;
    };
    // Whole loads only: a word put together in memory from pieces is read back slowly.
    auto load = [&](size_t at) {
        uint64_t word;
        std::memcpy(&word, p + at, 8);
        return word;
    };
    size_t at = 0;
    for (; at + 8 <= n; at += 8) add(load(at));
    // A name of 0, 8 or 16 bytes ends here. Going on with nothing left over would shift by 64 bits
    // below, which the language leaves undefined.
    if (at == n) return sum;
    uint64_t rest = 0;
    if (n >= 8) {
        // For 11 bytes, 3 are left: the load starts at byte 3 and is shifted by 40 bits, which on
        // a little-endian machine leaves bytes 8 to 10.
        rest = load(n - 8) >> (8 * (8 - (n - at)));  // the last bytes, those before shifted out
    } else {
        // Too short for a whole load, so put together from the last byte back, which leaves the
        // first byte lowest.
        for (size_t i = n; i-- > 0;) rest = rest << 8 | static_cast<unsigned char>(p[i]);
    }
    add(rest);
    return sum;
}

// The sizes are compared first because std::equal reads as many bytes of b as a has.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

}  // namespace

// Adds one warning for each group of starters that share a name and one for each that share a
// post, set on the line of the group's second member. The starters must come in the order of their
// lines, which the stable sorts then keep within a group. An empty name or a post of 0 makes no
// twin.
void warn_of_twins(std::string_view race_name, std::span<const TwinKey> starters,
                   std::string_view source, std::string_view post_column,
                   std::vector<std::string>& warnings) {
    // A race of a field's size: every pair looked at, fewer steps than sorting, and most races
    // have no twin at all.
    constexpr size_t kFewStarters = 24;
    // Only a quick way out for a race without twins; where there are some, the groups are made
    // below all the same. The sums have room for this many starters and no more.
    if (starters.size() <= kFewStarters) {
        // Each name's capitals summed once, eight bytes at a time, so that names are told apart
        // without a walk through both.
        uint64_t sums[kFewStarters];
        for (size_t i = 0; i < starters.size(); ++i) sums[i] = capitals_sum(starters[i].name);
        bool any = false;
        for (size_t i = 1; i < starters.size(); ++i) {
            const TwinKey& b = starters[i];
            for (size_t j = 0; j < i; ++j) {
                const TwinKey& a = starters[j];
                // Different names can have equal sums, so same_name has the last word; unequal
                // sums settle it at once.
                if ((sums[i] == sums[j] && !a.name.empty() && same_name(a.name, b.name)) ||
                    (b.post > 0 && a.post == b.post))
                    any = true;
            }
            if (any) break;
        }
        if (!any) return;
    }
    // The starters that share a name, or a post, as groups of their places in the race, each
    // in the file's order; a group named where it is first given again.
    struct Group {
        uint32_t first, count;  // in members
        bool post;
    };
    std::vector<uint32_t> order(starters.size()), members;
    std::vector<Group> groups;
    // Sorts the places so that equals lie side by side, then takes each run of two or more as a
    // group. `before` must bring together all that `equal` finds alike, or a group would fall
    // apart into several.
    auto group_equals = [&](auto before, auto equal, bool post) {
        // Put back in the file's order before each sort, as the sort by name has left it mixed for
        // the one by post.
        for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), before);
        for (size_t from = 0; from < order.size();) {
            size_t to = from + 1;
            while (to < order.size() && equal(order[from], order[to])) ++to;
            if (to - from > 1) {
                groups.push_back({static_cast<uint32_t>(members.size()),
                                  static_cast<uint32_t>(to - from), post});
                members.insert(members.end(), order.begin() + static_cast<ptrdiff_t>(from),
                               order.begin() + static_cast<ptrdiff_t>(to));
            }
            from = to;
        }
    };
    group_equals(
        [&](uint32_t a, uint32_t b) { return name_before(starters[a].name, starters[b].name); },
        [&](uint32_t a, uint32_t b) {
            // Empty names sort next to each other, but are denied here, so each is a run of one
            // and makes no group.
            return !starters[a].name.empty() && same_name(starters[a].name, starters[b].name);
        },
        false);
    group_equals([&](uint32_t a, uint32_t b) { return starters[a].post < starters[b].post; },
                 [&](uint32_t a, uint32_t b) {
                     return starters[a].post > 0 && starters[a].post == starters[b].post;
                 },
                 true);
    // In the order of the lines they are named on, a name before a post.
    std::sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
        // A group has at least two members, so first + 1 is there. Members are places in the race,
        // which rise with the lines.
        return std::tie(members[a.first + 1], a.post) < std::tie(members[b.first + 1], b.post);
    });
    const std::string at = source_prefix(source);
    const std::string race = pc::quoted(race_name);
    for (const Group& g : groups) {
        const TwinKey& here = starters[members[g.first + 1]];
        std::string w = at + std::to_string(here.line) + ": warning: race " + race + ": ";
        if (g.post)
            w += std::string(post_column) + " " + std::to_string(here.post);
        else
            w += "the name " + pc::quoted(here.name);
        // The others' lines, the first of them and those after the line named.
        const size_t others = g.count - 1;
        w += others == 1 ? " is on line " : " is on lines ";
        const size_t named = std::min(others, kMostTwinLines);
        // k goes through the members and `shown` counts those written; they part at k = 1, which
        // is passed over.
        for (size_t k = 0, shown = 0; shown < named; ++k) {
            if (k == 1) continue;  // the line the warning is on
            // "and" comes before the last line only when none is left out; otherwise commas run on
            // to the "and N more" below.
            if (shown > 0) w += shown + 1 == named && named == others ? " and " : ", ";
            w += std::to_string(starters[members[g.first + k]].line);
            ++shown;
        }
        if (named < others) w += " and " + std::to_string(others - named) + " more";
        warnings.push_back(w + " too");
    }
}

// Reads back the line number that stands just before the first ": warning: ". In "card.csv:12:
// warning: race" the mark is the colon after 12, and the walk back stops at the colon before it. 0
// means the text has no such mark or no number there.
int warning_line(std::string_view w) {
    const size_t mark = w.find(": warning: ");
    if (mark == std::string_view::npos) return 0;
    size_t digits = mark;
    while (digits > 0 && w[digits - 1] >= '0' && w[digits - 1] <= '9') --digits;
    int line = 0;
    // The bound is tested before each digit is added, so the number is at most 999,999,999 and
    // fits an int of 32 bits.
    for (size_t i = digits; i < mark && line < 100'000'000; ++i) line = line * 10 + (w[i] - '0');
    return line;
}

// Clears the race's counts only; the card's run on from race to race. end_race must come first for
// the race before, or its hidden warnings are dropped here uncounted.
void WarningLimit::start_race(std::string_view race) {
    race_ = race;
    race_shown_ = race_hidden_ = 0;
}

// True where the caller may write the warning, which is then counted for both the race and the
// card. Otherwise it is counted as hidden, to be told of in a summary.
bool WarningLimit::take(int line) {
    if (shown_ < kMostCardWarnings && race_shown_ < kMostRaceWarnings) {
        ++shown_;
        ++race_shown_;
        return true;
    }
    // While the card has room, it is the race that is full, and its own summary will tell of the
    // warning. Once the card is full, the warning goes to the card's summary.
    size_t& hidden = shown_ < kMostCardWarnings ? race_hidden_ : card_hidden_;
    int& first = shown_ < kMostCardWarnings ? race_first_hidden_ : card_first_hidden_;
    // Only the first hidden line is kept, since the summary is set on it.
    if (hidden++ == 0) first = line;
    return false;
}

// Counts warnings as hidden without trying to show them, choosing between race and card as take
// does. `line` should be that of the first of them, and a count of 0 changes nothing.
void WarningLimit::hide(size_t count, int line) {
    if (count == 0) return;
    size_t& hidden = shown_ < kMostCardWarnings ? race_hidden_ : card_hidden_;
    int& first = shown_ < kMostCardWarnings ? race_first_hidden_ : card_first_hidden_;
    if (hidden == 0) first = line;
    hidden += count;
}

// Tells of the race's hidden warnings in one line while the card has room, and otherwise hands
// their number on to the card's summary.
void WarningLimit::end_race(std::vector<std::string>& out) {
    if (race_hidden_ == 0) return;
    if (shown_ < kMostCardWarnings) {
        // The summary takes one of the card's places itself, so a card of many full races still
        // keeps to its bound.
        ++shown_;
        out.push_back(source_prefix(source_) + std::to_string(race_first_hidden_) +
                      ": warning: race " + pc::quoted(race_) + ": " + std::to_string(race_hidden_) +
                      " more warnings of this race, not shown");
    } else {
        // A line already noted for the card's summary is kept.
        if (card_hidden_ == 0) card_first_hidden_ = race_first_hidden_;
        card_hidden_ += race_hidden_;
    }
    race_hidden_ = 0;
}

void WarningLimit::end_card(std::vector<std::string>& out) {
    if (card_hidden_ == 0) return;
    out.push_back(source_prefix(source_) + std::to_string(card_first_hidden_) +
                  ": warning: " + std::to_string(card_hidden_) + " more warnings, not shown");
    // Cleared so that a second call adds nothing; the number shown stays, so the card's room is
    // not renewed.
    card_hidden_ = 0;
}

// The whole run of calls for a race whose warnings are already written out; each one's line is
// read back from its text.
void WarningLimit::race(std::string_view race, std::span<const std::string> warnings,
                        std::vector<std::string>& out) {
    start_race(race);
    for (const std::string& w : warnings)
        if (take(warning_line(w))) out.push_back(w);
    end_race(out);
}

namespace {

// Works from the placings, so a scratched entrant that shares a name or post with a starter brings
// no warning.
void warn_of_twins(const Race& race, std::string_view source, const CardRules& rules,
                   std::vector<std::string>& warnings) {
    std::vector<TwinKey> starters;
    for (const Placing& p : race.placings)
        starters.push_back({p.entrant.line, p.entrant.name, p.entrant.post});
    // The placings are in the order of the ratings, while the grouping needs the order of the
    // lines.
    std::sort(starters.begin(), starters.end(),
              [](const TwinKey& a, const TwinKey& b) { return a.line < b.line; });
    warn_of_twins(race.name, starters, source, rules.post_column, warnings);
}

}  // namespace

// The variant column belongs to a card only where the program's rule takes one; elsewhere it
// counts among the columns the program does not know.
bool is_card_column(const CardRules& rules, std::string_view name) {
    return in(rules.columns, name) || in(rules.optional, name) || name == kRaceColumn ||
           in(kRaceNightColumns, name) || (name == kVariantColumn && rules.variant.taken());
}

// Digits alone, with no sign or blank, so "007" within three digits is 7. The limit on digits also
// guards the sum: up to 9 of them cannot overflow an int of 32 bits.
std::optional<int> whole_number(std::string_view text, size_t digits) {
    if (text.empty() || text.size() > digits) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The five texts come in the order of kRaceNightColumns. With a list, all of them are read and
// every refusal is gathered; with null, the first refusal ends the reading and may leave `e`
// partly filled, so use it only when the answer is true.
bool read_race_night(std::span<const std::string_view, 5> given, RaceNight& e,
                     std::vector<Refusal>* refused) {
    const std::string_view scratched = given[0], ml = given[1], finish = given[2], paid = given[3],
                           tote = given[4];
    bool taken = true;
    // A message is made only for a list that keeps it.
    auto refuse = [&](std::string_view column, std::string_view value, auto&& message) {
        taken = false;
        if (refused) refused->push_back({std::string(column), std::string(value), message()});
        // Whether to read on: true with a list to fill, false for the quick reading, which passes
        // null and needs no more than the refusal.
        return refused != nullptr;
    };
    // Read before the finish, whose check below depends on it.
    if (scratched == "Y" || scratched == "y")
        e.scratched = true;
    else if (!scratched.empty() && scratched != "N" && scratched != "n")
        if (!refuse(kScratchedColumn, scratched,
                    [] { return std::string("scratched is Y, or N or empty for a starter"); }))
            return false;
    if (!ml.empty()) {
        auto odds = odds::read_odds(ml);
        if (auto* why = std::get_if<std::string>(&odds)) {
            if (!refuse(kMorningLineColumn, ml, [&] { return std::move(*why); })) return false;
        } else {
            e.morning_line = std::get<double>(odds);
        }
    }
    if (!tote.empty()) {
        auto odds = odds::read_odds(tote);
        if (auto* why = std::get_if<std::string>(&odds)) {
            if (!refuse(kOddsColumn, tote, [&] { return std::move(*why); })) return false;
        } else {
            e.odds = std::get<double>(odds);
        }
    }
    if (!finish.empty()) {
        const auto place = whole_number(finish, 2);
        // Two digits can still be 0 or 00, which is no place.
        if (!place || *place < 1) {
            if (!refuse(kFinishColumn, finish, [] {
                    return "the finishing position is a whole number from 1 (the winner) to " +
                           std::to_string(kLastPlace);
                }))
                return false;
        } else if (e.scratched) {
            if (!refuse(kFinishColumn, finish, [] {
                    return std::string("a scratched entrant did not run, so it has no finish");
                }))
                return false;
        } else {
            e.finish = *place;
        }
    }
    if (!paid.empty()) {
        auto odds = odds::read_decimal_odds(paid);
        if (auto* why = std::get_if<std::string>(&odds)) {
            if (!refuse(kWinOddsColumn, paid, [&] { return std::move(*why); })) return false;
        } else {
            e.win_odds = std::get<double>(odds);
        }
    }
    return taken;
}

// No blank follows the colon: callers add the line number straight after it, which warning_line
// relies on.
std::string source_prefix(std::string_view source) {
    return pc::escaped(source, 4096) + ":";
}

// Sorts a variant's text into blank, given or refused without making a message, so that the quick
// reading can use it too. `value` is untouched by a blank and means something only when the answer
// is given.
VariantText read_variant_value(std::string_view text, const VariantRule& rule, int& value) {
    // Without the blanks at either end, as kit::trimmed has it.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return VariantText::blank;
    std::string_view digits = text.substr(first, text.find_last_not_of(' ') - first + 1);
    const bool negative = digits.front() == '-';
    // Just one sign is taken off: "-12" leaves 12 to be negated, while "+-3" leaves "-3", which is
    // refused. A sign alone leaves nothing, refused too.
    if (digits.front() == '-' || digits.front() == '+') digits.remove_prefix(1);
    const auto magnitude = whole_number(digits, 3);
    value = magnitude ? (negative ? -*magnitude : *magnitude) : 0;
    // The magnitude is asked first, since the 0 set for unreadable text could pass the range as a
    // variant of 0.
    if (!magnitude || value < rule.lowest || value > rule.highest) return VariantText::refused;
    return VariantText::given;
}

// Three answers in one: an empty optional for a blank, a number for a variant given, and the
// message for one refused.
std::variant<std::optional<int>, std::string> read_variant_text(std::string_view text,
                                                                const VariantRule& rule) {
    int value = 0;
    switch (read_variant_value(text, rule, value)) {
        case VariantText::blank:
            return std::optional<int>();
        case VariantText::given:
            return std::optional<int>(value);
        case VariantText::refused:
            break;
    }
    return "a track variant is a whole number of " + std::string(rule.unit) + ", " +
           std::to_string(rule.lowest) + " to " + std::to_string(rule.highest);
}

// Nothing is returned for a blank and for a refusal alike; only a new entry in `refused` tells
// them apart.
std::optional<int> read_variant(const Row& row, const VariantRule& rule,
                                std::vector<Refusal>& refused) {
    const std::string_view given = row.value(kVariantColumn).value_or("");
    int value = 0;
    switch (read_variant_value(given, rule, value)) {
        case VariantText::blank:
            return std::nullopt;
        case VariantText::given:
            return value;
        case VariantText::refused:
            break;
    }
    // The same text and rule were refused just above, so read_variant_text is sure to hold its
    // message here.
    refused.push_back({std::string(kVariantColumn), std::string(given),
                       std::get<std::string>(read_variant_text(given, rule))});
    return std::nullopt;
}

// Works from the breakdown's points and leaves them as they are, so weighing again with other
// weights starts afresh.
void weigh(std::vector<Entrant>& entrants, const odds::Weights& weights) {
    for (Entrant& e : entrants) e.weighted = odds::weighted_rating(e.breakdown.points, weights);
}

std::vector<std::string> factor_names(const CardRules& rules) {
    std::vector<std::string> names;
    for (const Factor& f : rules.factors) names.emplace_back(f.name);
    return names;
}

// Only ASCII letters become capitals; letters of other scripts stay as they were typed.
std::string entrant_name(std::string_view given) {
    std::string name(unpadded(given));
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// Entry n is the field of number n, counted from 1 as read_fields fills them; it leaves entry 0
// alone.
forms::FieldTexts FieldsRead::texts() const {
    forms::FieldTexts texts;
    for (size_t n = 0; n < text.size(); ++n) texts[n] = std::string_view(text[n]);
    return texts;
}

forms::FieldViews FieldsRead::views() const {
    forms::FieldViews views;
    for (size_t n = 0; n < text.size(); ++n) views[n] = text[n];
    return views;
}

// Checks every column and goes on past a refusal, so that `refused` holds all the faults at once.
// Columns and fields pair up by index. may_be_empty is the number, from 1, of the name's field: it
// alone may be empty or hold characters past ASCII.
FieldsRead read_fields(const Row& row, std::span<const std::string_view> columns,
                       std::span<const forms::FieldRule> fields, int may_be_empty,
                       const LeavingCheck& on_leaving) {
    FieldsRead read;
    auto refuse = [&](size_t i, std::string_view value, std::string why) {
        read.refused.push_back({std::string(columns[i]), std::string(value), std::move(why)});
    };
    // A table has fewer fields than a form can hold.
    std::optional<std::string_view> values[forms::kMaxFields];
    // row.values gets an array of kMaxFields, so the columns are cut to its room first.
    if (columns.size() > forms::kMaxFields) columns = columns.first(forms::kMaxFields);
    row.values(columns, values);
    for (size_t i = 0; i < columns.size() && i < fields.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        // An empty cell and a column the row does not have are refused alike.
        const std::string_view value = values[i].value_or("");
        if (value.empty() && n != may_be_empty) {
            refuse(i, value, "a value is needed");
            continue;
        }
        // A name may be in any script; the field checks it as the screen shows it.
        std::string shown;
        std::string_view checked = value;
        if (n == may_be_empty && !value.empty()) {
            if (!pc::is_name_text(value)) {
                refuse(i, value, std::string(kNameCharacters));
                continue;
            }
            if (!row.ascii() && !ascii(value))
                checked = shown = pc::utf8_to_nearest_cp437(value, '?');
        } else if (!row.ascii() && !ascii(value)) {
            refuse(i, value, "the field takes printable ASCII characters only");
            continue;
        }
        // hold both checks the value and writes it into the field's text, which the check on
        // leaving then reads.
        if (auto fault = fields[i].hold(checked, read.text[n])) {
            refuse(i, value, forms::fault_text(fields[i].field(), *fault));
            // A refused field is left empty, so nothing of the refused value is read from it
            // later.
            read.text[n].size = 0;
            continue;
        }
        // Asked only about a value the field has taken. A refusal here, unlike one above, leaves
        // the text in place.
        if (on_leaving)
            if (auto fault = on_leaving(n, read.text[n])) refuse(i, value, std::move(*fault));
    }
    return read;
}

FieldsRead read_fields(const Row& row, std::span<const std::string_view> columns,
                       std::span<const forms::field_def> fields, int may_be_empty,
                       const LeavingCheck& on_leaving) {
    return read_fields(row, columns, forms::field_rules(fields), may_be_empty, on_leaving);
}

FieldsRead read_fields(const Row& row, std::span<const std::string_view> columns,
                       std::span<const forms::field_item> fields, int may_be_empty,
                       const LeavingCheck& on_leaving) {
    return read_fields(row, columns, forms::read_field_table(fields), may_be_empty, on_leaving);
}

// The rating, the race night and the wagers are all read even when one is refused, so the user
// sees a row's faults together.
std::variant<Entrant, std::vector<Refusal>> read_entrant(const Row& row, const CardRules& rules) {
    auto rated = rules.rate(row);
    RaceNight night;
    std::vector<Refusal> refused;
    if (auto* refusals = std::get_if<std::vector<Refusal>>(&rated)) refused = std::move(*refusals);
    std::string_view given[5];
    for (size_t i = 0; i < 5; ++i) given[i] = row.value(kRaceNightColumns[i]).value_or("");
    read_race_night(given, night, &refused);
    // A spare entrant to write to, as `rated` may hold refusals and no entrant.
    Entrant wagers;
    read_wagers(row, wagers, refused);
    if (!refused.empty()) return refused;
    // rules.rate must give at least one refusal when it gives no entrant: an empty list would pass
    // the check above, and this get would throw.
    Entrant& e = std::get<Entrant>(rated);
    e.scratched = night.scratched;
    e.morning_line = night.morning_line;
    e.odds = night.odds;
    e.finish = night.finish;
    e.win_odds = night.win_odds;
    e.bet = wagers.bet;
    e.date = std::move(wagers.date);
    e.track = std::move(wagers.track);
    // A post is never a reason to refuse a row: "12A" or an empty cell gives 0, which counts as no
    // post when twins are looked for.
    if (!rules.post_column.empty())
        e.post = whole_number(row.value(rules.post_column).value_or(""), 4).value_or(0);
    return std::move(e);
}

namespace {
// Looks at the length and three bytes only: the first, the last and the middle one. "abc" gives
// ((3 * 31 + 97) * 31 + 99) * 31 + 98 = 185757. Names alike in these meet in one slot and are told
// apart by their content.
size_t name_hash(std::string_view name) {
    if (name.empty()) return 0;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(name[i]); };
    return ((name.size() * 31 + byte(0)) * 31 + byte(name.size() - 1)) * 31 + byte(name.size() / 2);
}
}  // namespace

// Keeps a name's place under the address of its text, which later spares comparing the letters.
// The text must therefore stay where it is, unchanged, as long as the columns are in use.
void Columns::know(std::string_view name) {
    // An absent one too: a row asks for the race night's columns whether the card has them or not.
    const int i = find(name);
    if (name.empty()) return;
    // The mask works as a remainder only because the size of known_ is a power of two.
    const size_t mask = known_.size() - 1;
    size_t at = address_hash(name.data()) & mask;
    // Steps on past slots taken by other addresses, and gives up after a quarter of the table: 16
    // steps for 64 slots. A name known already is found at its own slot and written again.
    for (size_t tries = 0; known_[at].data && known_[at].data != name.data(); ++tries) {
        if (tries == known_.size() / 4) return;  // crowded: found by content instead
        at = (at + 1) & mask;
    }
    known_[at] = {name.data(), name.size(), i};
}

// Keeps the places of a whole list under the address of its first element, so a row can have all
// its values at once. A list known already is not added again, and an absent name keeps its place
// as -1.
void Columns::know_list(std::span<const std::string_view> names) {
    if (places_of(names)) return;
    KnownList list{names.data(), {}};
    for (std::string_view name : names) list.places.push_back(find(name));
    lists_.push_back(std::move(list));
}

Columns::Columns(std::span<const std::string> names) : names_(names.begin(), names.end()) {
    // At least twice as many slots as names, and a power of two: 10 names give 32. There is thus
    // an empty slot to end each search, and the mask can stand for a remainder.
    size_t slots = 8;
    while (slots < 2 * names_.size()) slots *= 2;
    slots_.assign(slots, -1);
    for (size_t i = 0; i < names_.size(); ++i) {
        // Searches the table while it is being filled, so it sees just the names before this one.
        if (find(names_[i]) >= 0) continue;  // named twice: the first counts
        size_t at = name_hash(names_[i]) & (slots - 1);
        while (slots_[at] >= 0) at = (at + 1) & (slots - 1);
        slots_[at] = static_cast<int32_t>(i);
    }
}

// Follows the same steps by which the constructor placed the names, so the first empty slot proves
// that the name is absent. Names are never taken out, which would break such a chain.
int Columns::find_by_content(std::string_view name) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = name_hash(name) & mask; slots_[at] >= 0; at = (at + 1) & mask)
        if (names_[slots_[at]] == name) return slots_[at];
    return -1;
}

// Walks the names in order, so the first of two alike counts, as it does in Columns.
std::optional<std::string_view> Row::named(std::string_view column) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == column) return unpadded(values_[i]);
    return std::nullopt;
}

// Equal ratings share a rank, and the next one takes its own position: 90, 85, 85, 80 rank 1, 2,
// 2, 4 and stand 0, 5, 5, 10 behind the top. The stable sort keeps equals in the order given.
std::vector<Placing> rank(std::vector<Entrant> entrants) {
    std::stable_sort(entrants.begin(), entrants.end(),
                     [](const Entrant& a, const Entrant& b) { return a.rating() > b.rating(); });
    std::vector<Placing> placings;
    const int64_t top = entrants.empty() ? 0 : entrants.front().rating();
    for (size_t i = 0; i < entrants.size(); ++i) {
        const int64_t rating = entrants[i].rating();
        // Compared with the last placing, since the entrant before this one has already been moved
        // out of `entrants`.
        const int place = i > 0 && rating == placings.back().entrant.rating()
                              ? placings.back().rank
                              : static_cast<int>(i) + 1;
        placings.push_back({place, static_cast<int>(top - rating), std::move(entrants[i])});
    }
    return placings;
}

// Scratched entrants are set apart before the ranking, so they take no rank and do not count as
// the top rating.
Race make_race(std::string name, std::vector<Entrant> entrants) {
    Race race{std::move(name), {}, {}, {}};
    std::vector<Entrant> starters;
    for (Entrant& e : entrants) (e.scratched ? race.scratched : starters).push_back(std::move(e));
    race.placings = rank(std::move(starters));
    return race;
}

// The chances come in the order of the placings, best rating first, not in the order of the file.
std::vector<double> win_chances(const Race& race, double scale) {
    std::vector<double> ratings;
    ratings.reserve(race.placings.size());
    for (const Placing& p : race.placings)
        ratings.push_back(static_cast<double>(p.entrant.rating()));
    return odds::win_probabilities(ratings, scale);
}

std::variant<std::vector<Race>, std::vector<std::string>> read_card(std::string_view text,
                                                                    std::string_view source,
                                                                    const CardRules& rules,
                                                                    Entrants need,
                                                                    const odds::Weights* weights) {
    auto table = read_csv(text);
    auto read =
        std::holds_alternative<CsvFault>(table)
            ? std::vector<std::string>{csv_fault_line(std::get<CsvFault>(table), source)}
            : read_card(std::get<std::vector<CsvRecord>>(table), source, rules, need, weights);
    // A card split by semicolons or tabs fails with its columns missing. One line naming the
    // separator then takes the place of the whole list of faults; a card that reads well is not
    // looked at again.
    if (std::holds_alternative<std::vector<std::string>>(read))
        if (auto other = misseparated_card(text, source, rules))
            return std::vector<std::string>{std::move(*other)};
    return read;
}

std::optional<std::string> another_programs_card(std::string_view text, std::string_view source,
                                                 const CardRules& rules,
                                                 std::span<const CardRules* const> others) {
    // Only the first line is parsed, so faults further down do not matter. A text without a line
    // end is taken whole, as substr allows npos for the length.
    const auto table = read_csv(text.substr(0, text.find_first_of("\r\n")));
    if (!std::holds_alternative<std::vector<CsvRecord>>(table)) return std::nullopt;
    const auto& records = std::get<std::vector<CsvRecord>>(table);
    if (records.empty()) return std::nullopt;
    return another_programs_card(records.front().fields, records.front().line, source, rules,
                                 others);
}

std::optional<std::string> another_programs_card(std::span<const std::string> header,
                                                 int header_line, std::string_view source,
                                                 const CardRules& rules,
                                                 std::span<const CardRules* const> others) {
    auto has_all = [&](const CardRules& r) {
        return std::all_of(r.columns.begin(), r.columns.end(), [&](std::string_view c) {
            return std::find(header.begin(), header.end(), c) != header.end();
        });
    };
    // A header with all of this program's columns is its own card, even if another program's
    // columns are there too.
    if (has_all(rules)) return std::nullopt;
    // The first program in the order of `others` whose columns are all there is the one named.
    for (const CardRules* other : others)
        if (other != &rules && has_all(*other))
            return source_prefix(source) + std::to_string(header_line) + ": a " +
                   std::string(other->program) + " card, not a " + std::string(rules.program) +
                   " one: rate it with " + std::string(other->program);
    return std::nullopt;
}

std::optional<std::string> misseparated_card(std::string_view text, std::string_view source,
                                             const CardRules& rules) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    int line = 1;
    while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) {
        // A "\r\n" pair counts once: its '\r' adds nothing and the '\n' left after it adds 1. A
        // '\r' on its own counts as a line.
        line += text.front() == '\n' || !text.starts_with("\r\n");
        text.remove_prefix(1);
    }
    const std::string_view header = text.substr(0, text.find_first_of("\r\n"));
    struct Separator {
        char c;
        std::string_view said;
    };
    for (const Separator& sep :
         {Separator{',', ""}, Separator{';', "semicolons (;)"}, Separator{'\t', "tabs"}}) {
        // The header's cells between the separators, each without its quotes.
        std::vector<std::string> cells(1);
        // A separator between quotes stays part of its cell. The quotes themselves are dropped, as
        // each only turns this on or off.
        bool quoted_cell = false;
        for (char c : header) {
            if (c == '"')
                quoted_cell = !quoted_cell;
            else if (c == sep.c && !quoted_cell)
                cells.emplace_back();
            else
                cells.back() += c;
        }
        for (std::string& cell : cells) cell = std::string(unpadded(cell));
        const bool all = std::all_of(rules.columns.begin(), rules.columns.end(), [&](auto c) {
            return std::find(cells.begin(), cells.end(), c) != cells.end();
        });
        if (all && sep.c == ',') return std::nullopt;  // a card of commas, at fault elsewhere
        if (all)
            return source_prefix(source) + std::to_string(line) + ": the columns are split by " +
                   std::string(sep.said) +
                   ", not commas: save the card as CSV, with commas between the values";
    }
    return std::nullopt;
}

std::string csv_fault_line(const CsvFault& fault, std::string_view source) {
    return source_prefix(source) + std::to_string(fault.line) + ": " + fault.message;
}

// Checks the header once and makes its columns quick to find for every row after it. Faults are
// gathered rather than thrown, so look at header_faults() before reading rows, as read_card does.
CardRows::CardRows(std::span<const std::string> header, int header_line, std::string_view source,
                   const CardRules& rules)
    : rules_(rules),
      at_(source_prefix(source)),
      header_line_(header_line),
      columns_(header),
      race_column_(columns_.find(kRaceColumn)) {
    // The names the rules look values up by: every row asks for each of them.
    columns_.know_list(rules.columns);
    for (std::string_view column : rules.columns) columns_.know(column);
    for (std::string_view column : rules.optional) columns_.know(column);
    for (std::string_view column : kRaceNightColumns) columns_.know(column);
    columns_.know(rules.post_column);
    columns_.know(kVariantColumn);
    // A spreadsheet saves empty cells after the last column it was given: rows may have them or
    // not.
    named_ = header.size();
    while (named_ > 0 && unpadded(header[named_ - 1]).empty()) --named_;
    const std::string head = prefix(header_line);
    // Unknown columns are held back here: they become faults only if a needed column turns out to
    // be missing, and otherwise go into header_warning.
    std::vector<std::string> unknown_faults, twice;
    for (size_t i = 0; i < named_; ++i) {
        const std::string& name = header[i];
        if (!is_card_column(rules, name)) {
            // A column of the user's own (notes, a trainer) is read past; a name that is no text
            // is no column anyone meant.
            const std::string fault = head + "column " + quoted(name) + " is not a column of a " +
                                      std::string(rules.program) + " card";
            // Validity is asked first, as has_control passes over bytes that are no UTF-8.
            if (!pc::valid_utf8(name) || has_control(name))
                header_faults_.push_back(fault);
            else
                unknown_faults.push_back(fault);
            if (std::find(unknown_.begin(), unknown_.end(), name) == unknown_.end())
                unknown_.push_back(name);
            // The check below is skipped, so a column of the user's own may be named twice; it is
            // listed once.
            continue;
        }
        for (size_t j = 0; j < i; ++j)
            if (header[j] == name)
                header_faults_.push_back(head + "column " + quoted(name) + " is named twice");
    }
    std::vector<std::string> missing;
    for (std::string_view column : rules.columns)
        if (columns_.find(column) < 0)
            missing.push_back(head + "the column " + quoted(column) + " is missing");
    // With a column missing, one the program does not know is most likely it, misspelt.
    if (!missing.empty()) {
        // The unknown names go before the other faults and the missing ones after, so a misspelt
        // column is read before the one it was meant to be.
        header_faults_.insert(header_faults_.begin(), unknown_faults.begin(), unknown_faults.end());
        header_faults_.insert(header_faults_.end(), missing.begin(), missing.end());
    }
}

// Nothing is said when the header has faults, since no row is read then.
std::optional<std::string> CardRows::header_warning() const {
    if (unknown_.empty() || !header_faults_.empty()) return std::nullopt;
    std::string w = prefix(header_line_) + "warning: columns " + std::string(rules_.program) +
                    " does not use, read past:";
    for (size_t i = 0; i < unknown_.size(); ++i) w += (i ? ", " : " ") + quoted(unknown_[i]);
    return w;
}

std::string CardRows::prefix(int line) const {
    return at_ + std::to_string(line) + ": ";
}

std::string CardRows::no_entrants() const {
    return prefix(header_line_) + "no entrants: a row per entrant follows the header";
}

// Nothing is returned both for an empty row and for a refused one; only the refused one adds to
// `faults`.
std::optional<CardRows::Read> CardRows::read(std::span<const std::string_view> fields, int line,
                                             std::vector<std::string>& faults) const {
    // A row of empty fields is what a spreadsheet saves below its last row: no entrant.
    // One look at every byte: whether any is there, and whether any is past ASCII.
    bool empty = true;
    // All bytes are merged by OR, so the top bit is set if any byte of the row is past ASCII.
    unsigned char high = 0;
    for (std::string_view f : fields) {
        empty = empty && f.empty();
        for (char c : f) high |= static_cast<unsigned char>(c);
    }
    if (empty) return std::nullopt;
    // The place is written only for a row that needs a message.
    if (fields.size() != columns_.size() && fields.size() != named_) {
        // With a header of two names and two empty cells after them, rows of 2 or 4 fields are
        // taken and a row of 3 comes here.
        faults.push_back(prefix(line) + std::to_string(fields.size()) +
                         " fields where the header names " + std::to_string(named_));
        return std::nullopt;
    }
    bool utf8 = true;
    // A row all in ASCII skips this loop. Otherwise every field that is no UTF-8 gets its message
    // before the row is given up.
    for (size_t i = 0; high >= 0x80 && i < fields.size(); ++i)
        if (!ascii(fields[i]) && !pc::valid_utf8(fields[i])) {
            faults.push_back(prefix(line) + std::string(columns_.name(i)) +
                             ": the value is not UTF-8 text");
            utf8 = false;
        }
    if (!utf8) return std::nullopt;
    // The last argument tells the row that it is all ASCII, which spares read_fields a check of
    // each value.
    const Row row(columns_, fields, high < 0x80);
    // "1" and " 1" are one race to a person reading the card.
    const std::string_view race = race_column_ < 0 ? kDefaultRace : unpadded(fields[race_column_]);
    if (race.empty()) {
        faults.push_back(prefix(line) + "race \"\": every row of a card with races names its race");
        return std::nullopt;
    }
    if (has_control(race)) {
        faults.push_back(prefix(line) + "race " + quoted(race) +
                         ": a race's name is one line of printable characters");
        return std::nullopt;
    }
    auto rated = read_entrant(row, rules_);
    if (auto* refused = std::get_if<std::vector<Refusal>>(&rated)) {
        const std::string here = prefix(line);
        for (const Refusal& refusal : *refused)
            faults.push_back(here + refusal.column + " " + quoted(refusal.value) + ": " +
                             refusal.message);
        return std::nullopt;
    }
    Read read{race, std::move(std::get<Entrant>(rated)), std::nullopt};
    read.entrant.line = line;
    // Asked only of a row that has been taken, so a refused row brings no warning besides its
    // faults.
    if (rules_.notice)
        if (auto note = rules_.notice(row))
            read.notice = prefix(line) + "warning: " + note->column + " " + quoted(note->value) +
                          ": " + note->message;
    return read;
}

// Reads every row before answering, so that all faults come out at once, then builds the races in
// the order they first appear.
std::variant<std::vector<Race>, std::vector<std::string>> read_card(
    std::span<const CsvRecord> records, std::string_view source, const CardRules& rules,
    Entrants need, const odds::Weights* weights) {
    if (records.empty())
        return std::vector<std::string>{source_prefix(source) +
                                        "1: no header row naming the columns"};
    const CsvRecord& header = records.front();
    const CardRows rows(header.fields, header.line, source, rules);
    if (!rows.header_faults().empty()) return rows.header_faults();

    std::vector<std::string> faults;
    std::vector<std::string> race_names;  // in the order each first appears
    // A card may hold thousands of races: looking each row's race up in the list grew with
    // the square of their number.
    std::unordered_map<std::string, size_t> race_index;
    std::vector<std::vector<Entrant>> entrants;
    std::vector<std::vector<std::string>> notices;  // by race
    std::vector<std::string_view> fields;
    for (size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        fields.assign(record.fields.begin(), record.fields.end());
        auto read = rows.read(fields, record.line, faults);
        // After the first fault later rows are still read for their own faults, but their entrants
        // are dropped, as no races will be returned.
        if (!read || !faults.empty()) continue;
        // A new race gets the next free index, while one already there keeps its own, so rows of a
        // race need not stand together.
        const auto [found, added] =
            race_index.try_emplace(std::string(read->race), race_names.size());
        // The three lists grow together, so one index serves them all.
        if (added) {
            race_names.emplace_back(read->race);
            entrants.emplace_back();
            notices.emplace_back();
        }
        if (read->notice) notices[found->second].push_back(std::move(*read->notice));
        entrants[found->second].push_back(std::move(read->entrant));
    }
    if (!faults.empty()) return faults;
    // A header alone rates nothing, which is no card to rank; a card being kept starts so.
    if (race_names.empty() && need == Entrants::needed)
        return std::vector<std::string>{rows.no_entrants()};
    std::vector<Race> races;
    WarningLimit limit(source);
    std::vector<std::string> warnings;
    for (size_t i = 0; i < race_names.size(); ++i) {
        // Must come before the next line, which moves the entrants away and ranks them.
        if (weights) weigh(entrants[i], *weights);
        Race race = make_race(race_names[i], std::move(entrants[i]));
        // The rows' notices go in ahead of the twins, so they are first to take the race's room
        // for warnings.
        warnings = std::move(notices[i]);
        warn_of_twins(race, source, rules, warnings);
        // The header's warning is the card's, and comes first, with its first race, outside the
        // races' bounds.
        if (i == 0)
            if (auto w = rows.header_warning()) race.warnings.push_back(*w);
        limit.race(race.name, warnings, race.warnings);
        races.push_back(std::move(race));
    }
    // The card's summary goes with the last race, after that race's own warnings.
    if (!races.empty()) limit.end_card(races.back().warnings);
    return races;
}

}  // namespace card
