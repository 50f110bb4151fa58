#pragma once

#include <cstdint>

namespace Iax {

// A session's outgoing timestamps, in ms since its first frame. Voice follows
// a prediction so that a steady sender's frames are exactly one frame time
// apart; other frames keep their order behind the last one sent.
class Timestamps {
  public:
    // Beyond this difference between the clock and the prediction the voice
    // timeline is realigned to the clock.
    static constexpr std::int64_t kMaxSkewMs = 240;

    std::uint32_t ForVoice(std::uint64_t nowUs, int samples);
    std::uint32_t ForIaxControl(std::uint64_t nowUs);
    std::uint32_t ForOther(std::uint64_t nowUs);

    // The last timestamp handed out (0 before the first).
    std::uint32_t LastSent() const { return lastSent_; }
    // Ms since the session's first frame.
    std::uint32_t Elapsed(std::uint64_t nowUs);
    // A transferred call starts a new timeline with its new peer.
    void Reset() { *this = Timestamps(); }

  private:
    std::uint32_t Sent(std::uint32_t timestamp);

    std::uint64_t startUs_ = 0;
    bool started_ = false;
    std::uint32_t lastSent_ = 0;
    std::uint32_t nextVoice_ = 0;
    bool voiceStarted_ = false;
};

}  // namespace Iax
