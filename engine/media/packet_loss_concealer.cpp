#include "media/packet_loss_concealer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace CrvMedia {
namespace {

// Beyond this the output is silent anyway; stop counting so the count cannot overflow.
constexpr int32_t kLossCountCap = 1 << 20;

int16_t ToSample(float value) {
    return static_cast<int16_t>(std::clamp(std::lrint(value), -32768L, 32767L));
}

}  // namespace

int32_t PacketLossConcealer::FindPitch() const {
    const int16_t* recent = history_.data() + kHistoryLength - kCorrelationLength;
    int32_t best = kPitchMax;
    double bestScore = 0.0;
    for (int32_t lag = kPitchMin; lag <= kPitchMax; ++lag) {
        const int16_t* earlier = recent - lag;
        double cross = 0.0;
        double energy = 0.0;
        for (int32_t i = 0; i < kCorrelationLength; ++i) {
            cross += static_cast<double>(recent[i]) * earlier[i];
            energy += static_cast<double>(earlier[i]) * earlier[i];
        }
        if (energy <= 0.0) continue;
        const double score = cross / std::sqrt(energy);
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

// One cycle of `periods` pitch periods ending where the real audio ended. Its last
// quarter period is faded into the audio just before the cycle's start, so that
// the jump back to the start at every wrap continues the waveform.
void PacketLossConcealer::BuildCycle(int32_t periods,
                                     std::array<float, kMaxPeriods * kPitchMax>& cycle) const {
    const int32_t length = periods * pitch_;
    const int32_t overlap = pitch_ / 4;
    const int16_t* start = frozen_.data() + kHistoryLength - length;
    const int16_t* beforeStart = start - overlap;
    for (int32_t i = 0; i < length - overlap; ++i) cycle[i] = start[i];
    for (int32_t k = 0; k < overlap; ++k) {
        const int32_t i = length - overlap + k;
        const float weight = static_cast<float>(k + 1) / static_cast<float>(overlap + 1);
        cycle[i] = (1.0f - weight) * start[i] + weight * beforeStart[k];
    }
}

float PacketLossConcealer::NextSynthetic() {
    float value = cycle_[position_];
    position_ = (position_ + 1) % cycleLength_;
    if (crossFadeLeft_ > 0) {
        const int32_t overlap = pitch_ / 4;
        const float weight = static_cast<float>(crossFadeLeft_) / static_cast<float>(overlap + 1);
        value = weight * previousCycle_[previousPosition_] + (1.0f - weight) * value;
        previousPosition_ = (previousPosition_ + 1) % previousCycleLength_;
        --crossFadeLeft_;
    }
    return value;
}

// Full level for the first 10 ms, then 20 % less per 10 ms down to silence at 60 ms.
float PacketLossConcealer::Gain(int32_t sampleInLoss) const {
    if (sampleInLoss < kBlockSamples) return 1.0f;
    const float fade = 0.2f * static_cast<float>(sampleInLoss - kBlockSamples) / kBlockSamples;
    return std::max(0.0f, 1.0f - fade);
}

void PacketLossConcealer::ConcealBlock(int16_t* pcm) {
    if (lostSamples_ == 0) {
        pitch_ = FindPitch();
        frozen_ = history_;
        periods_ = 1;
        cycleLength_ = pitch_;
        BuildCycle(periods_, cycle_);
        position_ = 0;
        crossFadeLeft_ = 0;
    } else if (periods_ < kMaxPeriods && lostSamples_ == periods_ * kBlockSamples) {
        // Repeating one period for long sounds buzzy; widen the cycle by one older
        // period, keeping the sample being played, and blend the seam.
        previousCycle_ = cycle_;
        previousCycleLength_ = cycleLength_;
        previousPosition_ = position_;
        ++periods_;
        cycleLength_ = periods_ * pitch_;
        BuildCycle(periods_, cycle_);
        position_ += pitch_;
        crossFadeLeft_ = pitch_ / 4;
    }
    for (int32_t i = 0; i < kBlockSamples; ++i) {
        pcm[i] = ToSample(NextSynthetic() * Gain(lostSamples_ + i));
    }
    lostSamples_ = std::min(lostSamples_ + kBlockSamples, kLossCountCap);
    AppendHistory(pcm, kBlockSamples);
}

int PacketLossConcealer::Conceal(int32_t* count, int16_t* pcm) {
    if (count == nullptr || pcm == nullptr) return -1;
    if (*count < kBlockSamples || *count % kBlockSamples != 0) return -1;
    while (*count >= kBlockSamples) {
        ConcealBlock(pcm);
        pcm += kBlockSamples;
        *count -= kBlockSamples;
    }
    return 0;
}

void PacketLossConcealer::Receive(int16_t* pcm, int32_t samples) {
    if (samples <= 0) return;
    if (lostSamples_ > 0) {
        // Longer losses drifted further from the real signal: blend over more of it.
        const int32_t lostBlocks = lostSamples_ / kBlockSamples;
        const int32_t overlap =
            std::min({pitch_ / 4 + 32 * (lostBlocks - 1), kBlockSamples, samples});
        for (int32_t i = 0; i < overlap; ++i) {
            const float synthetic = NextSynthetic() * Gain(lostSamples_ + i);
            const float weight = static_cast<float>(i + 1) / static_cast<float>(overlap + 1);
            pcm[i] = ToSample((1.0f - weight) * synthetic + weight * pcm[i]);
        }
        lostSamples_ = 0;
    }
    AppendHistory(pcm, samples);
}

void PacketLossConcealer::AppendHistory(const int16_t* pcm, int32_t samples) {
    if (samples >= kHistoryLength) {
        std::memcpy(history_.data(), pcm + samples - kHistoryLength, sizeof history_);
        return;
    }
    std::memmove(history_.data(), history_.data() + samples,
                 (kHistoryLength - samples) * sizeof(int16_t));
    std::memcpy(history_.data() + kHistoryLength - samples, pcm, samples * sizeof(int16_t));
}

}  // namespace CrvMedia
