#include "media/conference_mixer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace CrvMedia {

void ConferenceMixer::Mix(std::span<ConferencePeer* const> peers, int32_t samples) {
    samples = std::clamp(samples, 0, ConferencePeer::kBufferSamples);
    for (int32_t i = 0; i < samples; ++i) {
        int64_t powerSum = 0;
        int32_t magnitudeSum = 0;
        for (ConferencePeer* peer : peers) {
            const int32_t x = peer->Input()[i];
            powerSum += int64_t{x} * std::abs(x);
            magnitudeSum += std::abs(x);
        }
        // Everybody's sums less one's own: the same as summing the others.
        for (ConferencePeer* peer : peers) {
            const int32_t x = peer->Input()[i];
            const int64_t power = powerSum - int64_t{x} * std::abs(x);
            const int32_t magnitude = magnitudeSum - std::abs(x);
            const int64_t mixed = magnitude == 0 ? 0 : power / magnitude;
            peer->Output()[i] = static_cast<int16_t>(std::clamp<int64_t>(
                mixed, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
        }
    }
}

void ConferenceMixer::Step(std::span<ConferencePeer* const> peers, int32_t samples, uint16_t rate) {
    for (ConferencePeer* peer : peers) peer->Collect(samples, rate);
    Mix(peers, samples);
    for (ConferencePeer* peer : peers) peer->Deliver(samples, rate);
}

}  // namespace CrvMedia
