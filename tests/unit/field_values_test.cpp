// A value given as text (a card's cell) held to a field's rules in place, against the same value
// typed key by key as the editor checks each key, then checked as the field is left: for random
// values of every field of both entry screens and the order form, the same text held, or the
// same message word for word.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "forms/field_rules.h"
#include "forms/field_table.h"
#include "harness/horse_screen.h"
#include "hound/dog_screen.h"
#include "kit/text.h"
#include "shell/order_form.h"

namespace {

std::string count(int n, std::string_view thing) {
    return std::to_string(n) + " " + std::string(thing) + (n == 1 ? "" : "s");
}

bool is_picture(char c) {
    return std::string_view("ULX#89").find(c) != std::string_view::npos;
}

// The value typed into the field a key at a time: every key as the editor takes it, the
// field's room and picture, then the check on leaving the field.
std::variant<std::string, std::string> typed(const forms::field_def& f, std::string_view value) {
    using Kind = forms::KeyCheck::Kind;
    auto fault = [](std::string_view m) {
        return std::variant<std::string, std::string>(std::in_place_index<1>, kit::trimmed(m));
    };
    std::string text;
    if (f.type == 'N') {
        const size_t point = f.mask.find('.');
        const int decimals = point == std::string::npos ? 0 : f.len - static_cast<int>(point) - 1;
        const int whole = point == std::string::npos ? f.len : static_cast<int>(point);
        int whole_used = 0, decimals_used = 0;
        bool seen_point = false, seen_digit = false;
        for (size_t i = 0; i < value.size(); ++i) {
            const auto ch = static_cast<uint8_t>(value[i]);
            if (ch == '.' && !seen_point) {
                if (point == std::string::npos) return fault("the field takes whole numbers only");
                seen_point = true;
                continue;
            }
            const bool sign = ch == '+' || ch == '-';
            const forms::KeyCheck check = forms::check_typed_key(f, '#', i == 0, ch);
            if (check.kind != Kind::stored || ch == ' ' || (sign && i != 0))
                return fault(" Only numeric values can be entered here. Please re-enter. ");
            seen_digit = seen_digit || !sign;
            (seen_point ? decimals_used : whole_used) += 1;
        }
        if (!seen_digit)
            return fault(" Only numeric values can be entered here. Please re-enter. ");
        if (decimals_used > decimals)
            return fault("the field has room for " + count(decimals, "decimal"));
        if (whole_used > whole)
            return fault("the field has room for " + count(whole, "digit") +
                         (point == std::string::npos ? "" : " before the point"));
        text = value;
    } else {
        if (static_cast<int>(value.size()) > f.len)
            return fault("the field has room for " + count(f.len, "character"));
        text.assign(static_cast<size_t>(f.len), ' ');
        for (size_t pos = 0; pos < text.size(); ++pos) {
            const char m = f.mask[pos];
            if (pos >= value.size()) {
                if (!is_picture(m) && f.literal_count != 0) text[pos] = m;
                continue;
            }
            const auto ch = static_cast<uint8_t>(value[pos]);
            if (!is_picture(m)) {
                if (ch != static_cast<uint8_t>(m))
                    return fault("write it as the field shows it: " + f.mask);
                text[pos] = m;
                continue;
            }
            if (ch < 32 || ch == 127)  // code page 437's own letters come from a card
                return fault("the field takes printable ASCII characters only");
            const forms::KeyCheck check = forms::check_typed_key(f, m, false, ch);
            if (check.kind != Kind::stored) return fault(check.message);
            text[pos] = static_cast<char>(check.stored);
        }
    }
    if (auto bad = forms::field_fault(f, text)) return fault(*bad);
    return std::variant<std::string, std::string>(std::in_place_index<0>, text);
}

// A value of the kind a card holds for the field, or anything near it.
std::string random_value(const forms::field_def& f, std::mt19937& random) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    constexpr std::string_view kKeys = "0123456789000111999+-. :/yYnNmMfFuUdDsSaz,\x01\x7f\xc3\xa9";
    std::string v;
    if (pick(0, 2) == 0) {
        // The picture filled in with digits, a sign or a blank now and then.
        for (char m : f.mask) v += is_picture(m) ? static_cast<char>('0' + pick(0, 9)) : m;
        if (pick(0, 5) == 0) v.insert(v.begin(), "+- "[pick(0, 2)]);
        if (pick(0, 5) == 0 && !v.empty())
            v.erase(v.begin() + pick(0, static_cast<int>(v.size()) - 1));
        return v;
    }
    const int n = pick(0, f.len + 2);
    for (int i = 0; i < n; ++i)
        v += kKeys[static_cast<size_t>(pick(0, static_cast<int>(kKeys.size()) - 1))];
    return v;
}

TEST(FieldValues, HeldInPlaceAsTheyAreTypedKeyByKeyAndChecked) {
    std::vector<forms::field_def> fields = forms::read_field_table(harness::kHorseFields);
    for (const forms::field_def& f : forms::read_field_table(hound::kDogFields))
        fields.push_back(f);
    for (const forms::field_def& f : forms::read_field_table(shell::order_fields()))
        fields.push_back(f);
    std::mt19937 random(1989);
    int taken = 0, refused = 0;
    for (const forms::field_def& f : fields)
        for (int n = 0; n < 3000; ++n) {
            const std::string value = random_value(f, random);
            SCOPED_TRACE("mask " + f.mask + " type " + f.type + " value \"" + value + "\"");
            const auto expected = typed(f, value);
            forms::HeldText held;
            const auto fault = forms::hold_value(f, value, held);
            ASSERT_EQ(fault.has_value(), expected.index() == 1);
            if (fault) {
                EXPECT_EQ(forms::fault_text(f, *fault), std::get<1>(expected));
                ++refused;
            } else {
                EXPECT_EQ(std::string_view(held), std::get<0>(expected));
                ++taken;
            }
            // The rules resolved once, as a card holds them.
            const forms::FieldRule rule(f);
            forms::HeldText by_rule;
            double number = -12345;
            const auto rule_fault = rule.hold(value, by_rule, &number);
            ASSERT_EQ(rule_fault.has_value(), fault.has_value());
            // A number taken is the value of its text, as the screens read it.
            if (!fault && f.type == 'N') {
                EXPECT_EQ(number, kit::numeric_value(std::string_view(by_rule)));
            }
            if (fault)
                EXPECT_EQ(forms::fault_text(f, *rule_fault), forms::fault_text(f, *fault));
            else
                EXPECT_EQ(std::string_view(by_rule), std::string_view(held));
            const auto text = forms::field_text_for(f, value);
            EXPECT_EQ(text.index(), expected.index());
            EXPECT_EQ(text.index() == 0 ? std::get<0>(text) : std::get<1>(text),
                      expected.index() == 0 ? std::get<0>(expected) : std::get<1>(expected));
        }
    // Both ends reached.
    EXPECT_GT(taken, 10000);
    EXPECT_GT(refused, 10000);
}

}  // namespace
