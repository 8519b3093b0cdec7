#pragma once
// Waits asked for one after another, kept to a schedule, for a back end whose timer is coarse:
// Windows' ticks every 15.6 ms, and a page's timers sleep no less than a few milliseconds, far
// longer than an animation step's wait of a fraction of a millisecond. A wait the timer
// oversleeps is made up by the next ones, which then end at once, so that an animation of many
// short steps takes its own time on the whole rather than fifty times as long.
#include <chrono>

namespace pc {

template <class TheClock>
class BasicPacer {
  public:
    using Clock = TheClock;
    // A schedule further behind than this (after a wait for a key) starts again from now.
    static constexpr typename Clock::duration kSlack =
        std::chrono::duration_cast<typename Clock::duration>(std::chrono::milliseconds(50));

    explicit BasicPacer(typename Clock::duration slack = kSlack) : slack_(slack) {}

    // When a wait of `seconds`, asked at `now`, ends.
    typename Clock::time_point due(typename Clock::time_point now, double seconds) {
        if (schedule_ < now - slack_) schedule_ = now;
        schedule_ += std::chrono::duration_cast<typename Clock::duration>(
            std::chrono::duration<double>(seconds > 0 ? seconds : 0));
        return schedule_;
    }

    // Time spent waiting for a key is the user's: the schedule starts again from now.
    void restart(typename Clock::time_point now) { schedule_ = now; }

  private:
    typename Clock::duration slack_;
    typename Clock::time_point schedule_{};
};

// The system's steady clock, as Windows' console paces by it.
using Pacer = BasicPacer<std::chrono::steady_clock>;

}  // namespace pc
