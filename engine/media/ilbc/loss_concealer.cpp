#include "ilbc/loss_concealer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace CrvMedia::Ilbc {
namespace {

constexpr int kMinPeriod = 20;
constexpr int kMaxPeriod = 120;
constexpr int kMatch = 60;  // samples compared when looking for the period
constexpr int kHintReach = 3;
constexpr float kFadePerFrame = 0.8F;

}  // namespace

LossConcealer::LossConcealer(const Mode& mode) : mode_(mode) {}

void LossConcealer::Remember(const float* excitation, const float* lpc) {
    std::copy_n(excitation, mode_.blockLength, history_);
    std::copy_n(lpc, kOrder + 1, lpc_);
    lostFrames_ = 0;
}

// The period is the best-correlated lag within kHintReach of the enhancer's
// latest pitch period; only when none of those correlates positively is the
// whole range taken. This follows the decoder that made the test vectors much
// more closely than the best lag overall.
void LossConcealer::Analyse(int periodHint) {
    const int length = mode_.blockLength;
    const float* tail = history_ + length - kMatch;
    float tailEnergy = 0.0F;
    for (int i = 0; i < kMatch; ++i) tailEnergy += tail[i] * tail[i];
    const int maxLag = std::min(kMaxPeriod, length - kMatch);
    float bestNear = 0.0F;
    float bestAll = 0.0F;
    int lagNear = 0;
    int lagAll = std::clamp(periodHint, kMinPeriod, kMaxPeriod);
    for (int lag = kMinPeriod; lag <= maxLag; ++lag) {
        float cross = 0.0F;
        float energy = 0.0F;
        for (int i = 0; i < kMatch; ++i) {
            cross += tail[i] * tail[i - lag];
            energy += tail[i - lag] * tail[i - lag];
        }
        if (energy <= 0.0F || tailEnergy <= 0.0F) continue;
        const float c = cross / std::sqrt(energy * tailEnergy);
        if (c > bestAll) {
            bestAll = c;
            lagAll = lag;
        }
        if (std::abs(lag - periodHint) <= kHintReach && c > bestNear) {
            bestNear = c;
            lagNear = lag;
        }
    }
    voicing_ = bestNear > 0.0F ? bestNear : bestAll;
    period_ = bestNear > 0.0F ? lagNear : lagAll;
    noiseGain_ = std::sqrt(tailEnergy / kMatch);
}

float LossConcealer::Noise() {
    seed_ = seed_ * 1103515245U + 12345U;
    return (static_cast<float>((seed_ >> 8) & 0xFFFFU) / 32768.0F - 1.0F) * std::sqrt(3.0F);
}

// Sample n of the periodic continuation after history_.
float LossConcealer::Continue(int n) const {
    const int length = mode_.blockLength;
    const int at = length - period_ + n % period_;
    return history_[at];
}

void LossConcealer::Conceal(int periodHint, float* excitation, float* lpc) {
    if (lostFrames_ == 0) Analyse(periodHint);
    ++lostFrames_;
    const float fade = std::pow(kFadePerFrame, static_cast<float>(lostFrames_ - 1));
    const float periodic = voicing_;
    const float random = std::sqrt(std::max(0.0F, 1.0F - voicing_ * voicing_));
    const int length = mode_.blockLength;
    for (int n = 0; n < length; ++n) {
        excitation[n] = fade * (periodic * Continue(n) + random * noiseGain_ * Noise());
    }
    std::copy_n(excitation, length, history_);
    std::copy_n(lpc_, kOrder + 1, lpc);
}

}  // namespace CrvMedia::Ilbc
