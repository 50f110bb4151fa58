#include "playback_compensator.h"

#include <algorithm>
#include <cmath>

namespace CrvMedia {
namespace {

constexpr int kMaxPlaybackMinimum = 40;

}  // namespace

PlaybackCompensator::PlaybackCompensator(int sampleRate, bool compensate)
    : compensator_(sampleRate), compensate_(compensate) {}

PlaybackCompensator::Result PlaybackCompensator::Read(std::int16_t* buffer, std::size_t count,
                                                      std::uint32_t nowMs, ReceiveRing& ring) {
    if (buffer == nullptr || count == 0) {
        return {};
    }
    compensator_.DeviceTick(count, nowMs);
    if (!primed_) {
        if (ring.Available() < count) {
            return {};
        }
        primed_ = true;
    }

    std::size_t filled = compensator_.Pending().Read(buffer, count);
    filled += ring.Read(buffer + filled, count - filled);

    const std::size_t gap = count - filled;
    // A short gap (a quarter of the request at most) is bridged by repeating
    // a pitch period of what did arrive; a longer one stays silent.
    if (gap > 0 && gap <= count / 4) {
        const int added = compensator_.Stretch(buffer, filled, static_cast<int>(gap), 0, -1);
        if (added > 0) {
            compensator_.AdjustConsumed(-added);
            filled += compensator_.Pending().Read(buffer + filled, gap);
        }
    }
    if (filled < count) {
        return {count, count - filled};
    }

    const double correction = compensator_.Correction();
    // Samples still pending belong right after this buffer; stretching now
    // would put new audio before or after them out of order, so the
    // correction waits for a buffer that leaves nothing pending.
    if (compensate_ && compensator_.Pending().Available() == 0 &&
        (correction >= AudioCompensator::kThreshold ||
         correction <= -AudioCompensator::kThreshold)) {
        const int amount = AudioCompensator::TruncateCorrection(std::fabs(correction));
        const int added =
            compensator_.Stretch(buffer, count, std::min(amount, kMaxPlaybackMinimum), amount,
                                 AudioCompensator::TruncateCorrection(correction));
        compensator_.AdjustConsumed(-added);
        if (added < 0) {
            const std::size_t removed = static_cast<std::size_t>(-added);
            std::int16_t* tail = buffer + (count - removed);
            const std::size_t refilled = ring.Read(tail, removed);
            // The stale tail repeats audio already in the buffer: silence is
            // the lesser fault when the ring cannot refill it.
            std::fill(tail + refilled, buffer + count, std::int16_t{0});
            return {count, removed - refilled};
        }
    }
    return {count, 0};
}

}  // namespace CrvMedia
