#include "card/quick_rows.h"

#include <array>

#include "card/money.h"
#include "forms/field_rules.h"

namespace card {
namespace {

// What a byte of a line tells the quick reading: a comma between fields, or a byte it leaves to
// the full reading (a control character, or one past ASCII, which a name in another script has).
enum : uint8_t { kComma = 1, kNotPlain = 2 };
constexpr std::array<uint8_t, 256> kBytes = [] {
    std::array<uint8_t, 256> bytes{};
    for (int c = 0; c < 256; ++c)
        bytes[static_cast<size_t>(c)] = c == ',' ? kComma : c < 0x20 || c >= 0x7F ? kNotPlain : 0;
    return bytes;
}();

// The most optional columns a program has.
constexpr size_t kMostOptional = 8;

std::string_view field(std::span<const std::string_view> fields, int32_t place) {
    return place < 0 ? std::string_view() : unpadded(fields[static_cast<size_t>(place)]);
}

}  // namespace

std::optional<QuickRows> QuickRows::of(const CardRows& rows) {
    const CardRules& rules = rows.rules();
    if (!rules.quick || !rules.quick->rate || rules.quick->fields.size() != rules.columns.size() ||
        rules.columns.size() > static_cast<size_t>(forms::kMaxFields) ||
        rules.optional.size() > kMostOptional)
        return std::nullopt;
    return QuickRows(rows, *rules.quick);
}

QuickRows::QuickRows(const CardRows& rows, const QuickRules& quick)
    : quick_(&quick),
      variant_rule_(rows.rules().variant),
      columns_(rows.columns().size()),
      named_(rows.named()),
      race_(rows.race_column()) {
    const CardRules& rules = rows.rules();
    const Columns& columns = rows.columns();
    for (std::string_view column : rules.columns) fields_.push_back(columns.find(column));
    for (std::string_view column : rules.optional) optional_.push_back(columns.find(column));
    for (size_t i = 0; i < 5; ++i) night_[i] = columns.find(kRaceNightColumns[i]);
    wagers_[0] = columns.find(kBetColumn);
    wagers_[1] = columns.find(kDateColumn);
    wagers_[2] = columns.find(kTrackColumn);
    // The full reading reads the variant whether or not the program rates with one.
    variant_ = columns.find(kVariantColumn);
    if (!rules.post_column.empty()) post_ = columns.find(rules.post_column);
}

bool QuickRows::read_line(std::string_view line, std::vector<std::string_view>& fields,
                          QuickRead& out) const {
    fields.clear();
    // One look at every byte: the commas, and anything the full reading must see.
    const char* from = line.data();
    const char* const end = from + line.size();
    uint8_t seen = 0;
    for (const char* p = from; p != end; ++p) {
        const uint8_t kind = kBytes[static_cast<uint8_t>(*p)];
        if (kind == 0) continue;
        seen |= kind;
        if (kind == kComma) {
            fields.emplace_back(from, static_cast<size_t>(p - from));
            from = p + 1;
        }
    }
    fields.emplace_back(from, static_cast<size_t>(end - from));
    if (seen & kNotPlain) return false;
    // A line of commas alone is no entrant, which the full reading says.
    if (line.size() + 1 == fields.size()) return false;
    return read_plain(fields, out);
}

bool QuickRows::read(std::span<const std::string_view> fields, QuickRead& out) const {
    bool any = false;
    for (std::string_view f : fields) {
        any = any || !f.empty();
        for (char c : f)
            if (kBytes[static_cast<uint8_t>(c)] & kNotPlain) return false;
    }
    return any && read_plain(fields, out);
}

bool QuickRows::read_plain(std::span<const std::string_view> fields, QuickRead& out) const {
    if (fields.size() != columns_ && fields.size() != named_) return false;
    out.race = race_ < 0 ? kDefaultRace : unpadded(fields[static_cast<size_t>(race_)]);
    if (out.race.empty()) return false;
    // Each column held by its field's rule, into the texts and numbers the rating reads.
    forms::HeldText text[forms::kMaxFields + 1];
    double number[forms::kMaxFields + 1];
    const size_t count = fields_.size();
    for (size_t i = 0; i < count; ++i) {
        const int n = static_cast<int>(i) + 1;
        const std::string_view value = unpadded(fields[static_cast<size_t>(fields_[i])]);
        if (value.empty() && n != quick_->name_field) return false;
        if (quick_->fields[i].hold(value, text[n], &number[n])) return false;
    }
    std::string_view optional[kMostOptional];
    for (size_t i = 0; i < optional_.size(); ++i) optional[i] = field(fields, optional_[i]);
    int variant = 0;
    switch (read_variant_value(field(fields, variant_), variant_rule_, variant)) {
        case VariantText::blank:
            out.variant.reset();
            break;
        case VariantText::given:
            out.variant = variant;
            break;
        case VariantText::refused:
            return false;
    }
    const std::string_view night[5] = {field(fields, night_[0]), field(fields, night_[1]),
                                       field(fields, night_[2]), field(fields, night_[3]),
                                       field(fields, night_[4])};
    out.night = RaceNight{};
    if (!read_race_night(night, out.night, nullptr)) return false;
    // The user's own columns, as the full reading takes them; what it would refuse, it refuses.
    const std::string_view bet = field(fields, wagers_[0]);
    out.bet.reset();
    if (!bet.empty() && !(out.bet = read_amount(bet))) return false;
    out.date = field(fields, wagers_[1]);
    if (!out.date.empty() && !is_date(out.date)) return false;
    out.track = field(fields, wagers_[2]);
    if (has_control(out.track)) return false;
    out.post = post_ < 0 ? 0 : whole_number(field(fields, post_), 4).value_or(0);
    out.name =
        unpadded(fields[static_cast<size_t>(fields_[static_cast<size_t>(quick_->name_field - 1)])]);
    out.breakdown.points.clear();
    return quick_->rate({text, number, optional, out.variant}, out.breakdown);
}

}  // namespace card
