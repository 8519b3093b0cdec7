/*
 * Turns a key and a mask of held modifiers into the Key a program reads. named_key looks in
 * kScans, built at compile time from kScanTable, and always answers with an extended key;
 * editing_key looks in kEditingKeys and may answer with a character. Neither keeps any state, and
 * where several modifiers are held the first one tested decides.
 */
#include "pc/keyboard.h"

#include <array>

namespace pc {
namespace {

struct Scans {
    uint8_t plain, shift, ctrl, alt;
};

struct NamedScans {
    NamedKey key;
    Scans scans;
};
constexpr NamedScans kScanTable[] = {
    //                      plain shift ctrl alt
    {NamedKey::Up, {72, 72, 141, 152}},    {NamedKey::Down, {80, 80, 145, 160}},
    {NamedKey::Left, {75, 75, 115, 155}},  {NamedKey::Right, {77, 77, 116, 157}},
    {NamedKey::Home, {71, 71, 119, 151}},  {NamedKey::End, {79, 79, 117, 159}},
    {NamedKey::PgUp, {73, 73, 132, 153}},  {NamedKey::PgDn, {81, 81, 118, 161}},
    {NamedKey::Ins, {82, 82, 146, 162}},   {NamedKey::Del, {83, 83, 147, 163}},
    {NamedKey::Centre, {76, 76, 143, 76}}, {NamedKey::BackTab, {15, 15, 148, 165}},
    {NamedKey::F1, {59, 84, 94, 104}},     {NamedKey::F2, {60, 85, 95, 105}},
    {NamedKey::F3, {61, 86, 96, 106}},     {NamedKey::F4, {62, 87, 97, 107}},
    {NamedKey::F5, {63, 88, 98, 108}},     {NamedKey::F6, {64, 89, 99, 109}},
    {NamedKey::F7, {65, 90, 100, 110}},    {NamedKey::F8, {66, 91, 101, 111}},
    {NamedKey::F9, {67, 92, 102, 112}},    {NamedKey::F10, {68, 93, 103, 113}},
    {NamedKey::F11, {133, 135, 137, 139}}, {NamedKey::F12, {134, 136, 138, 140}},
};
// F12 has to stay the last enumerator: this count sizes both arrays below, and a key beyond it
// would index outside them.
constexpr int kNamedKeys = static_cast<int>(NamedKey::F12) + 1;

// The scans by key, each key's taken from its own row wherever the row stands: a key added to
// the enum without a row, or a row given twice, does not compile.
constexpr auto kScans = [] {
    std::array<Scans, kNamedKeys> scans{};
    std::array<int, kNamedKeys> rows{};
    for (const NamedScans& row : kScanTable) {
        scans[static_cast<int>(row.key)] = row.scans;
        // A second row for a key would silently replace the first in scans, so the rows are
        // counted as well.
        ++rows[static_cast<int>(row.key)];
    }
    for (int n : rows)
        if (n != 1) throw "every key needs exactly one row of scan codes";
    return scans;
}();

// Esc, Enter, Tab and Backspace, in the order of EditingKey.
struct Typed {
    Key plain, shift, ctrl, alt;
};
constexpr Typed kEditingKeys[] = {
    {Key::character(27), Key::character(27), Key::character(27), Key::extended_key(1)},
    {Key::character(13), Key::character(13), Key::character(10), Key::extended_key(28)},
    {Key::character(9), Key::extended_key(15), Key::extended_key(148), Key::extended_key(165)},
    {Key::character(8), Key::character(8), Key::character(127), Key::extended_key(14)},
};

}  // namespace

Key editing_key(EditingKey key, int modifiers) {
    // The key serves as the row number, unchecked: a row moved without its enumerator would give
    // another key's codes.
    const Typed& t = kEditingKeys[static_cast<int>(key)];
    // Enter with ctrl and alt both held (mask 6) gives extended 28, not character 10.
    if (modifiers & modifier::alt) return t.alt;
    if (modifiers & modifier::ctrl) return t.ctrl;
    // Shift-Tab comes out as extended 15, the same Key as named_key gives for BackTab with no
    // modifier.
    if (modifiers & modifier::shift) return t.shift;
    return t.plain;
}

Key named_key(NamedKey key, int modifiers) {
    const Scans& s = kScans[static_cast<int>(key)];
    // F1 with ctrl and alt both held gives 94, not 104.
    if (modifiers & modifier::ctrl) return Key::extended_key(s.ctrl);
    if (modifiers & modifier::alt) return Key::extended_key(s.alt);
    if (modifiers & modifier::shift) return Key::extended_key(s.shift);
    return Key::extended_key(s.plain);
}

}  // namespace pc
