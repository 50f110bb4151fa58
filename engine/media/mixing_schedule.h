#pragma once

#include <chrono>
#include <cstdint>

namespace CrvMedia {

// When a conference mixes: steps fall on a fixed grid, start + n × step, so
// the time a step takes or a sleep overshoots never pushes the later steps
// back (no drift).
//
// A thread that wakes late by less than one step runs the due step at once
// and stays on the grid. One that wakes later has missed whole steps: their
// audio is waiting in the sources, so it is taken out and dropped (drained)
// rather than mixed and delivered late, and the due step is mixed as usual.
// Draining keeps what the participants hear as recent as before the stall;
// delivering the missed steps would instead queue them in the sources and
// add their length to the delay for good. At most kMaxDrainedSteps are
// drained: after a longer stall the sources' rings hold no more than that.
//
// Not locked: the mixing thread owns it.
class MixingSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int32_t kMaxDrainedSteps = 16;

    MixingSchedule(Clock::time_point start, Clock::duration step)
        : deadline_(start + step), step_(step) {}

    // When the next step is due.
    Clock::time_point Deadline() const { return deadline_; }
    // For a thread woken at `now` (not before the deadline): answers how
    // many missed steps to drain before mixing the due one, and moves the
    // deadline to the first grid point after now.
    int32_t Advance(Clock::time_point now);

  private:
    Clock::time_point deadline_;
    Clock::duration step_;
};

}  // namespace CrvMedia
