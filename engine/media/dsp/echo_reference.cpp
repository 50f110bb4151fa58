#include "echo_reference.h"

#include <bit>

namespace CrvMedia {

bool EchoReference::Configure(double inputLatency, double outputLatency, int sampleRate,
                              std::size_t bufferFrames) {
    const double meanSamples = (inputLatency + outputLatency) * sampleRate * 0.5;
    const std::size_t delay = meanSamples > 0.0 ? static_cast<std::size_t>(meanSamples) : 0;
    if (delay == delaySamples_ && bufferFrames == bufferFrames_ && ring_.Capacity() > 1) {
        return false;
    }
    delaySamples_ = delay;
    bufferFrames_ = bufferFrames;
    // The smallest power of two above the delay, grown when whole device
    // buffers could not fill it up to the delay: the ring is read only once it
    // holds the delay, so otherwise it would never be read at all.
    std::size_t capacity = std::bit_floor(delay) * 2;
    if (capacity == 0) {
        capacity = 1;
    }
    const std::size_t step = bufferFrames == 0 ? 1 : bufferFrames;
    while (capacity < step || capacity / step * step < delay) {
        capacity *= 2;
    }
    ring_.Reallocate(capacity);
    return true;
}

bool EchoReference::Append(const std::int16_t* played, std::size_t count) {
    if (ring_.Free() < count) {
        return false;
    }
    ring_.Write(played, count);
    return true;
}

bool EchoReference::Take(std::int16_t* farEnd, std::size_t count) {
    const std::size_t held = ring_.Available();
    if (held < delaySamples_ || held < count) {
        return false;
    }
    ring_.Read(farEnd, count);
    return true;
}

}  // namespace CrvMedia
