#include "pc/vt/key_decoder.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace pc {
namespace {

using Named = NamedKey;

// ESC [ ... letter and ESC O letter: xterm, VTE, Konsole, tmux, screen, PuTTY in either
// cursor mode.
struct LetterKey {
    char final;
    Named key;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', Named::Up},      {'B', Named::Down}, {'C', Named::Right},  {'D', Named::Left},
    {'H', Named::Home},    {'F', Named::End},  {'E', Named::Centre}, {'G', Named::Centre},
    {'P', Named::F1},      {'Q', Named::F2},   {'R', Named::F3},     {'S', Named::F4},
    {'Z', Named::BackTab},
};

// ESC [ n ~ : the VT220 editing keys and function keys (rxvt and the Linux console put Home
// and End at 7/8 or 1/4; PuTTY and rxvt send F1-F4 as 11-14).
struct NumberKey {
    int number;
    Named key;
};
constexpr NumberKey kNumberKeys[] = {
    {1, Named::Home}, {2, Named::Ins},  {3, Named::Del},  {4, Named::End},  {5, Named::PgUp},
    {6, Named::PgDn}, {7, Named::Home}, {8, Named::End},  {11, Named::F1},  {12, Named::F2},
    {13, Named::F3},  {14, Named::F4},  {15, Named::F5},  {17, Named::F6},  {18, Named::F7},
    {19, Named::F8},  {20, Named::F9},  {21, Named::F10}, {23, Named::F11}, {24, Named::F12},
};

// ESC [ [ letter: the Linux console's F1-F5.
constexpr LetterKey kLinuxKeys[] = {
    {'A', Named::F1}, {'B', Named::F2}, {'C', Named::F3}, {'D', Named::F4}, {'E', Named::F5},
};

// ESC O letter from the numeric keypad in application mode: the characters on its keys.
struct KeypadKey {
    char final;
    uint8_t ch;
};
constexpr KeypadKey kKeypadKeys[] = {
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'},
    {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'}, {'M', 13},  {'j', '*'},
    {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'X', '='},
};

// rxvt marks shifted arrows with lower-case letters (ESC [ a) and control ones with ESC O a.
constexpr LetterKey kRxvtArrows[] = {
    {'a', Named::Up},
    {'b', Named::Down},
    {'c', Named::Right},
    {'d', Named::Left},
};

// Modifier bits of the xterm parameter (value - 1). Above alt, xterm has meta where the
// keyboard protocol has super, hyper and meta; the PC had none of them and takes each as alt.
// The protocol's caps lock and num lock bits say nothing of the key.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kAltLike = kAlt | 8 | 16 | 32, kModifiers = 63;

Key scan_key(Named key, int modifiers) {
    return named_key(key, (modifiers & kCtrl ? modifier::ctrl : 0) |
                              (modifiers & kAltLike ? modifier::alt : 0) |
                              (modifiers & kShift ? modifier::shift : 0));
}

template <typename Table, typename Field>
auto find_in(const Table& table, Field wanted) -> decltype(&table[0]) {
    for (const auto& e : table)
        if (e.final == wanted) return &e;
    return nullptr;
}

// The keyboard protocol (CSI code ; modifiers u) names a key by its Unicode code point, the
// one it has without shift. The PC's alt keys have scan codes of their own, ctrl makes the
// control characters; a key the PC keyboard could not make this way gives nothing.
struct AltKey {
    char final;  // the key's character
    uint8_t scan;
};
constexpr AltKey kAltKeys[] = {
    {'q', 16},  {'w', 17},  {'e', 18},  {'r', 19},  {'t', 20},  {'y', 21},  {'u', 22},  {'i', 23},
    {'o', 24},  {'p', 25},  {'[', 26},  {']', 27},  {'a', 30},  {'s', 31},  {'d', 32},  {'f', 33},
    {'g', 34},  {'h', 35},  {'j', 36},  {'k', 37},  {'l', 38},  {';', 39},  {'\'', 40}, {'`', 41},
    {'\\', 43}, {'z', 44},  {'x', 45},  {'c', 46},  {'v', 47},  {'b', 48},  {'n', 49},  {'m', 50},
    {',', 51},  {'.', 52},  {'/', 53},  {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124},
    {'6', 125}, {'7', 126}, {'8', 127}, {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131},
};

// Ctrl and a key that is no letter: the control characters of the PC's keyboard.
struct CtrlKey {
    char final;  // the key's character
    Key key;
};
constexpr CtrlKey kCtrlKeys[] = {
    {'[', Key::character(27)},  {'\\', Key::character(28)}, {']', Key::character(29)},
    {'6', Key::character(30)},  {'-', Key::character(31)},  {'2', Key::extended_key(3)},
    {' ', Key::character(' ')},
};

// The protocol's codes of Esc, Enter, Tab and Backspace.
constexpr std::pair<int, EditingKey> kEditKeys[] = {{27, EditingKey::Esc},
                                                    {13, EditingKey::Enter},
                                                    {9, EditingKey::Tab},
                                                    {127, EditingKey::Backspace}};

// The numeric keypad's own codes, which the protocol sends for the keys that type nothing.
constexpr int kKeypadFirst = 57399;
constexpr uint8_t kKeypadCharacters[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8',
                                         '9', '.', '/', '*', '-', '+', 13,  '=', ','};
constexpr Named kKeypadNamed[] = {Named::Left, Named::Right, Named::Up,    Named::Down,
                                  Named::PgUp, Named::PgDn,  Named::Home,  Named::End,
                                  Named::Ins,  Named::Del,   Named::Centre};

std::optional<Key> protocol_key(int code, int mods) {
    const bool alt = mods & kAltLike, ctrl = mods & kCtrl;
    for (const auto& [edit_code, key] : kEditKeys)
        if (edit_code == code)
            return editing_key(key, (alt ? modifier::alt : 0) | (ctrl ? modifier::ctrl : 0) |
                                        (mods & kShift ? modifier::shift : 0));
    if (code >= kKeypadFirst && code < kKeypadFirst + int(std::size(kKeypadCharacters))) {
        if (alt || ctrl) return std::nullopt;
        return Key::character(kKeypadCharacters[code - kKeypadFirst]);
    }
    const int named = code - kKeypadFirst - int(std::size(kKeypadCharacters));
    if (named >= 0 && named < int(std::size(kKeypadNamed)))
        return scan_key(kKeypadNamed[named], mods);
    if (code >= 0x20 && code < 0x7F) {
        const char c = static_cast<char>(std::tolower(code));
        if (alt) {
            for (const AltKey& a : kAltKeys)
                if (a.final == c) return Key::extended_key(a.scan);
            return std::nullopt;
        }
        if (ctrl) {
            if (c >= 'a' && c <= 'z') return Key::character(static_cast<uint8_t>(c - 'a' + 1));
            for (const CtrlKey& k : kCtrlKeys)
                if (k.final == c) return k.key;
            return std::nullopt;
        }
        return Key::character(static_cast<uint8_t>(mods & kShift ? std::toupper(code) : code));
    }
    // Other characters typed with alt or ctrl, and the keys the PC had not (F13 and above,
    // the media keys, caps lock...).
    if (code < 0xA0 || code > 0x10FFFF || alt || ctrl) return std::nullopt;
    // A glyph of the control range (an arrow is Esc's code) would act as that key.
    auto cp = unicode_to_cp437(static_cast<char32_t>(code));
    if (!cp || is_control_code(*cp)) return std::nullopt;
    return Key::character(*cp);
}

// The numbers of a parameter string "1;5"; a missing number counts as 0. A number may carry
// sub-parameters after colons ("1;5:3"): `event` is the one of the second, the keyboard
// protocol's press (1), repeat (2) or release (3).
struct Numbers {
    std::vector<int> n{0};
    int event = 1;
};
Numbers numbers(std::string_view params) {
    Numbers out;
    int sub = 0, value = 0;
    for (char c : params) {
        if (c >= '0' && c <= '9') {
            value = value < 10000000 ? value * 10 + (c - '0') : value;
            if (sub == 0) out.n.back() = value;
            if (sub == 1 && out.n.size() == 2) out.event = value;
        } else if (c == ';' || c == ':') {
            sub = c == ';' ? 0 : sub + 1;
            value = 0;
            if (c == ';') out.n.push_back(0);
        }
    }
    return out;
}

int modifiers_of(const std::vector<int>& n) {
    return n.size() >= 2 && n[1] >= 1 ? (n[1] - 1) & kModifiers : 0;
}

constexpr size_t kLongestSequence = 32;

}  // namespace

KeyDecoder::KeyDecoder(Options options) : options_(std::move(options)) {
    // Only escape sequences go through the table; others are plain keys already.
    auto& keys = options_.terminal_keys;
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [](const auto& k) { return k.first.size() < 2 || k.first[0] != 27; }),
               keys.end());
}

KeyDecoder::Millis KeyDecoder::esc_wait_from(std::string_view escdelay) {
    if (escdelay.empty() || escdelay.size() > 5 ||
        escdelay.find_first_not_of("0123456789") != std::string_view::npos)
        return kEscWait;
    int ms = 0;
    for (char c : escdelay) ms = ms * 10 + (c - '0');
    return ms <= kLongestEscWait.count() ? Millis{ms} : kEscWait;
}

std::vector<KeyDecoder::Report> KeyDecoder::take_reports() {
    return std::exchange(reports_, {});
}

std::vector<Key> KeyDecoder::feed(std::string_view bytes, Millis now) {
    std::vector<Key> out = expire(now);
    for (unsigned char b : bytes) byte(b, out);
    last_ = now;
    return out;
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
    // A string is the terminal's, however it sends its keys.
    if (state_ == State::String) return last_ + kSequenceWait;
    if (disambiguated_) return std::nullopt;
    switch (state_) {
        case State::Ground:
            return std::nullopt;
        case State::Escape:
            return last_ + options_.esc_wait;
        default:
            return last_ + std::max(kSequenceWait, options_.esc_wait);
    }
}

std::vector<Key> KeyDecoder::expire(Millis now) {
    std::vector<Key> out;
    auto due = deadline();
    if (due && now >= *due) settle(out);
    return out;
}

void KeyDecoder::settle(std::vector<Key>& out) {
    if (state_ == State::Escape) out.push_back(Key::character(ascii::Esc));
    state_ = State::Ground;
    seq_.clear();
    utf8_.reset();
    string_escape_ = false;
}

void KeyDecoder::byte(uint8_t b, std::vector<Key>& out) {
    switch (state_) {
        case State::Ground:
            plain(b, out);
            return;
        case State::Escape:
            if (b == '[') {
                state_ = State::Csi;
                seq_ += '[';
            } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
                // OSC, DCS, APC, PM, SOS: a string of the terminal's own.
                state_ = State::String;
                seq_.clear();
                string_length_ = 0;
                string_escape_ = false;
            } else if (b == 'O') {
                state_ = State::Ss3;
                seq_ += 'O';
            } else {
                // Esc and then another key: both count.
                out.push_back(Key::character(ascii::Esc));
                state_ = State::Ground;
                seq_.clear();
                plain(b, out);
            }
            return;
        case State::Csi:
            if (seq_ == "\x1b[" && b == '[') {
                state_ = State::LinuxFn;
                seq_ += '[';
                return;
            }
            // rxvt ends shifted editing keys with '$' (ESC [ 2 $), which is no final byte.
            if (b == '$' && seq_.size() > 2 &&
                seq_.find_first_not_of("0123456789", 2) == std::string::npos) {
                seq_ += '$';
                finish_sequence(out);
                return;
            }
            if (b >= 0x20 && b <= 0x3F) {
                if (seq_.size() < kLongestSequence) seq_ += static_cast<char>(b);
                return;
            }
            break;
        case State::Ss3:
            if (b >= 0x30 && b <= 0x3F) {
                if (seq_.size() < kLongestSequence) seq_ += static_cast<char>(b);
                return;
            }
            break;
        case State::LinuxFn:
            break;
        case State::String:
            if (string_escape_) {
                string_escape_ = false;
                if (b == '\\') {
                    state_ = State::Ground;  // ST
                    return;
                }
                // An ESC that is no ST ends the string and begins a sequence of its own.
                state_ = State::Ground;
                plain(0x1B, out);
                byte(b, out);
                return;
            }
            if (b == 0x07) {
                state_ = State::Ground;
                return;
            }
            if (b == 0x1B) {
                string_escape_ = true;
                return;
            }
            if (++string_length_ > kLongestString) state_ = State::Ground;
            return;
        case State::Utf8:
            // A byte that breaks a character off begins something of its own.
            if (!utf8_byte(b, out) && (b & 0xC0) != 0x80) plain(b, out);
            return;
    }
    // The final byte of a sequence, or something that breaks it off.
    if (b >= 0x40 && b <= 0x7E) {
        seq_ += static_cast<char>(b);
        finish_sequence(out);
    } else {
        state_ = State::Ground;
        seq_.clear();
        plain(b, out);
    }
}

void KeyDecoder::plain(uint8_t b, std::vector<Key>& out) {
    if (b == 0x1B) {
        state_ = State::Escape;
        seq_.assign(1, '\x1b');
    } else if (b == 0x7F || b == 0x08) {
        out.push_back(Key::character(ascii::Backspace));  // whichever the terminal sends
    } else if (b == 0) {
        // Ctrl-Space: the PC has no such character.
    } else if (b < 0x80) {
        out.push_back(Key::character(b));
    } else if (options_.utf8) {
        utf8_byte(b, out);
    } else if (b >= 0xA0) {
        if (auto code = unicode_to_cp437(b); code && !is_control_code(*code))
            out.push_back(Key::character(*code));
    }
}

// A byte of typed UTF-8: a key once a character is complete, if code page 437 has it; false
// where the bytes so far are no character, which are dropped.
bool KeyDecoder::utf8_byte(uint8_t b, std::vector<Key>& out) {
    switch (utf8_.feed(b)) {
        case Utf8Stream::Step::more:
            state_ = State::Utf8;
            return true;
        case Utf8Stream::Step::character:
            state_ = State::Ground;
            if (auto code = unicode_to_cp437(utf8_.code()); code && !is_control_code(*code))
                out.push_back(Key::character(*code));
            return true;
        case Utf8Stream::Step::invalid:
            break;
    }
    state_ = State::Ground;
    return false;
}

void KeyDecoder::finish_sequence(std::vector<Key>& out) {
    const std::string seq = std::move(seq_);
    const State kind = state_;
    state_ = State::Ground;
    seq_.clear();
    if (seq.size() >= kLongestSequence) return;

    for (const auto& [bytes, key] : options_.terminal_keys)
        if (bytes == seq) {
            out.push_back(key);
            return;
        }

    const char final = seq.back();
    const std::string_view params = std::string_view(seq).substr(2, seq.size() - 3);
    if (kind == State::LinuxFn) {
        if (auto k = find_in(kLinuxKeys, final)) out.push_back(scan_key(k->key, 0));
        return;
    }
    // Private parameters (ESC [ ? ...) and intermediates are terminal reports, not keys;
    // two of them answer our queries.
    if (!params.empty() && (params[0] < '0' || params[0] > ';')) {
        if (params[0] == '?' && final == 'u')
            reports_.push_back({Report::KeyboardFlags, numbers(params.substr(1)).n[0]});
        if (params[0] == '?' && final == 'c') reports_.push_back({Report::DeviceAttributes});
        return;
    }
    if (params.find_first_of(" !\"#$%&'()*+,-./") != std::string_view::npos) return;
    const Numbers parsed = numbers(params);
    if (parsed.event == 3) return;  // a key let go
    const std::vector<int>& n = parsed.n;

    if (final == 'u') {
        if (params.empty()) return;
        if (auto k = protocol_key(n[0], modifiers_of(n))) out.push_back(*k);
        return;
    }

    if (kind == State::Ss3) {
        // Old xterm and Konsole put the modifier straight after O: ESC O 5 P.
        const int mods = n[0] >= 2 ? n[0] - 1 : modifiers_of(n);
        if (auto k = find_in(kLetterKeys, final); k && final != 'Z') {
            out.push_back(scan_key(k->key, mods));
        } else if (auto p = find_in(kKeypadKeys, final)) {
            out.push_back(Key::character(p->ch));
        } else if (auto r = find_in(kRxvtArrows, final)) {
            out.push_back(scan_key(r->key, kCtrl));
        }
        return;
    }

    if (final == '~' || final == '$' || final == '^' || final == '@') {
        int mods = modifiers_of(n);
        if (final == '$') mods |= kShift;
        if (final == '^') mods |= kCtrl;
        if (final == '@') mods |= kCtrl | kShift;
        for (const auto& k : kNumberKeys)
            if (k.number == n[0]) out.push_back(scan_key(k.key, mods));
        return;
    }
    if (auto r = find_in(kRxvtArrows, final); r && params.empty()) {
        out.push_back(scan_key(r->key, kShift));
        return;
    }
    if (auto k = find_in(kLetterKeys, final)) {
        // With parameters only the form "1;m" is a key; "12;40R" is a cursor report.
        if (params.empty() || (n[0] == 1 && n.size() == 2))
            out.push_back(scan_key(k->key, modifiers_of(n)));
    }
}

}  // namespace pc
