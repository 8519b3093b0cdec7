#pragma once
// Bytes from a terminal in, PC keys out: escape sequences of every common terminal become
// 0 + scan code, UTF-8 becomes code page 437, and the keyboard protocol's CSI u keys become
// what the PC keyboard gave for them; the terminal's own reports and strings are no keys. No
// I/O: the caller supplies bytes and the time.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/keys.h"
#include "pc/utf8.h"

namespace pc {

class KeyDecoder {
  public:
    using Millis = std::chrono::milliseconds;  // from any fixed origin

    // A lone Esc counts as the Esc key once this long has passed with nothing after it.
    static constexpr Millis kEscWait{50};
    static constexpr Millis kLongestEscWait{10000};
    // A sequence that has begun gets longer to complete, then it is dropped.
    static constexpr Millis kSequenceWait{250};
    // A terminal's string (OSC, DCS, APC, PM, SOS: a colour report, say) is dropped whole up to
    // its end (ST or BEL); one longer than this, or unfinished after kSequenceWait, is given up
    // and what follows is keys again.
    static constexpr size_t kLongestString = 4096;

    struct Options {
        bool utf8 = true;  // otherwise bytes above 127 are Latin-1
        // Key strings the terminal's own description gives (terminfo); they take precedence
        // over the built-in table when both know a sequence.
        std::vector<std::pair<std::string, Key>> terminal_keys{};
        Millis esc_wait = kEscWait;
    };

    // The wait for a lone Esc that ESCDELAY asks for (milliseconds, as curses reads it); the
    // default when it is unset or not a number from 0 to 10000.
    static Millis esc_wait_from(std::string_view escdelay);

    // What the terminal says of itself in answer to a query; never a key.
    struct Report {
        enum Kind {
            KeyboardFlags,     // CSI ? flags u: it knows the keyboard protocol
            DeviceAttributes,  // CSI ? ... c: every terminal answers this one
        } kind;
        int flags = 0;  // the keyboard protocol's flags in force
        bool operator==(const Report&) const = default;
    };

    KeyDecoder() : KeyDecoder(Options{}) {}
    explicit KeyDecoder(Options options);

    // The keys completed by these bytes, which arrived at `now`.
    std::vector<Key> feed(std::string_view bytes, Millis now);
    // The keys that waiting settles by `now` (a lone Esc); incomplete sequences are dropped.
    std::vector<Key> expire(Millis now);
    // When expire() has something to settle; nothing when no input is pending.
    std::optional<Millis> deadline() const;
    // The reports among the bytes fed since the last call, in order.
    std::vector<Report> take_reports();

    // The terminal sends every key as its own sequence (the keyboard protocol's "disambiguate
    // escape codes"): Esc is one too, so nothing is settled by waiting, however slow the link.
    void set_disambiguated(bool on) { disambiguated_ = on; }
    bool disambiguated() const { return disambiguated_; }

  private:
    void byte(uint8_t b, std::vector<Key>& out);
    void finish_sequence(std::vector<Key>& out);
    void plain(uint8_t b, std::vector<Key>& out);
    void settle(std::vector<Key>& out);
    bool utf8_byte(uint8_t b, std::vector<Key>& out);

    enum class State { Ground, Escape, Csi, LinuxFn, Ss3, Utf8, String };

    Options options_;
    bool disambiguated_ = false;
    std::vector<Report> reports_;
    State state_ = State::Ground;
    std::string seq_;  // the escape sequence so far, ESC included
    // Typed text is read as every outside text is: a form that is not UTF-8 (overlong, a
    // surrogate) types nothing.
    Utf8Stream utf8_;
    size_t string_length_ = 0;
    bool string_escape_ = false;  // an ESC inside the string: ST if a backslash follows
    Millis last_{0};
};

}  // namespace pc
