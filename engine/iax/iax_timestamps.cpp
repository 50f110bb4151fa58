#include "iax_timestamps.h"

namespace Iax {

std::uint32_t Timestamps::Elapsed(std::uint64_t nowUs) {
    if (!started_) {
        started_ = true;
        startUs_ = nowUs;
    }
    return static_cast<std::uint32_t>((nowUs - startUs_) / 1000);
}

std::uint32_t Timestamps::Sent(std::uint32_t timestamp) {
    lastSent_ = timestamp;
    return timestamp;
}

std::uint32_t Timestamps::ForVoice(std::uint64_t nowUs, int samples) {
    const std::uint32_t now = Elapsed(nowUs);
    const std::uint32_t duration = samples > 0 ? static_cast<std::uint32_t>(samples / 8) : 0;
    const std::int64_t skew = static_cast<std::int64_t>(now) - nextVoice_;
    if (!voiceStarted_ || skew > kMaxSkewMs || skew < -kMaxSkewMs) {
        voiceStarted_ = true;
        nextVoice_ = duration > 0 ? (now + duration - 1) / duration * duration : now;
    }
    const std::uint32_t timestamp = nextVoice_;
    nextVoice_ += duration;
    return Sent(timestamp);
}

std::uint32_t Timestamps::ForIaxControl(std::uint64_t nowUs) {
    const std::uint32_t now = Elapsed(nowUs);
    return Sent(now < lastSent_ + 3 ? lastSent_ + 3 : now);
}

std::uint32_t Timestamps::ForOther(std::uint64_t nowUs) {
    const std::uint32_t now = Elapsed(nowUs);
    const std::int64_t distance = static_cast<std::int64_t>(now) - lastSent_;
    // Timestamps must stay in order, also behind a voice prediction that
    // runs ahead of the clock.
    if (lastSent_ != 0 && distance <= kMaxSkewMs) return Sent(lastSent_ + 3);
    return Sent(now);
}

}  // namespace Iax
