#pragma once
// Bytes from a terminal in, PC keys out: escape sequences of every common terminal become
// 0 + scan code, UTF-8 becomes code page 437. No I/O: the caller supplies bytes and the time.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/keys.h"

namespace pc {

class KeyDecoder {
  public:
    using Millis = std::chrono::milliseconds;  // from any fixed origin

    // A lone Esc counts as the Esc key once this long has passed with nothing after it.
    static constexpr Millis kEscWait{50};
    // A sequence that has begun gets longer to complete, then it is dropped.
    static constexpr Millis kSequenceWait{250};

    struct Options {
        bool utf8 = true;  // otherwise bytes above 127 are Latin-1
        // Key strings the terminal's own description gives (terminfo); they take precedence
        // over the built-in table when both know a sequence.
        std::vector<std::pair<std::string, Key>> terminal_keys{};
    };

    KeyDecoder() : KeyDecoder(Options{}) {}
    explicit KeyDecoder(Options options);

    // The keys completed by these bytes, which arrived at `now`.
    std::vector<Key> feed(std::string_view bytes, Millis now);
    // The keys that waiting settles by `now` (a lone Esc); incomplete sequences are dropped.
    std::vector<Key> expire(Millis now);
    // When expire() has something to settle; nothing when no input is pending.
    std::optional<Millis> deadline() const;

  private:
    void byte(uint8_t b, std::vector<Key>& out);
    void finish_sequence(std::vector<Key>& out);
    void plain(uint8_t b, std::vector<Key>& out);
    void settle(std::vector<Key>& out);

    enum class State { Ground, Escape, Csi, LinuxFn, Ss3, Utf8 };

    Options options_;
    State state_ = State::Ground;
    std::string seq_;  // the escape sequence so far, ESC included
    char32_t code_point_ = 0;
    int utf8_left_ = 0;
    Millis last_{0};
};

}  // namespace pc
