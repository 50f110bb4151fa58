#include "ilbc/enhancer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ilbc/ilbc_tables.h"

namespace CrvMedia::Ilbc {
namespace {

constexpr int kMinPeriod = 20;
constexpr int kMaxPeriod = 120;
constexpr int kSlop = 2;  // search half-width around an estimated position
constexpr int kTaps = 3;  // half length of the fractional-delay filters
constexpr int kUpsample = 4;
constexpr int kSide = 3;  // pitch-synchronous blocks on each side
constexpr float kAllowedChange = 0.05F;
constexpr int kDownsampleTaps = 7;
constexpr int kDownsampleDelay = 3;
constexpr float kTiny = 1e-6F;

// Sample n of x, zero outside its length samples.
float Sample(const float* x, int length, int n) {
    return n >= 0 && n < length ? x[n] : 0.0F;
}

// Value at position base - fraction/4 of x, from the fractional-delay filters;
// samples outside x count as zero.
float Fractional(const float* x, int length, int base, int fraction) {
    const float* h = kPolyphaseFilters + fraction * (2 * kTaps + 1);
    float sum = 0.0F;
    for (int t = 0; t <= 2 * kTaps; ++t) sum += h[t] * Sample(x, length, base + t - kTaps);
    return sum;
}

float SideWeight(int n) {
    return 0.5F * (1.0F - std::cos(2.0F * std::numbers::pi_v<float> * static_cast<float>(n + 4) /
                                   static_cast<float>(2 * kSide + 2)));
}

}  // namespace

Enhancer::Enhancer(const Mode& mode) : mode_(mode) {
    std::fill_n(period_, kBlocks, kMinPeriod * 2);
}

void Enhancer::Downsample() {
    for (int m = 0; m < kLength / 2; ++m) {
        float sum = 0.0F;
        for (int t = 0; t < kDownsampleTaps; ++t) {
            const int at = 2 * m + kDownsampleDelay - t;
            if (at >= 0 && at < kLength) sum += kDownsampleFilter[t] * buffer_[at];
        }
        half_[m] = sum;
    }
}

// The lag of highest normalised correlation, searched at half rate. The longest
// period, 120, is left out: the decoder that made the test vectors never picks
// it, and taking it moved whole blocks off in voiced speech and in the sweep.
int Enhancer::EstimatePeriod(int blockStart) const {
    const float* y = half_ + blockStart / 2;
    int best = kMinPeriod / 2;
    float bestMeasure = 0.0F;
    for (int lag = kMinPeriod / 2; lag < kMaxPeriod / 2; ++lag) {
        float cross = 0.0F;
        float energy = 0.0F;
        for (int i = 0; i < kBlock / 2; ++i) {
            cross += y[i] * y[i - lag];
            energy += y[i - lag] * y[i - lag];
        }
        const float measure = cross / std::sqrt(energy + kTiny);
        if (lag == kMinPeriod / 2 || measure > bestMeasure) {
            bestMeasure = measure;
            best = lag;
        }
    }
    return 2 * best;
}

int Enhancer::PeriodAt(float position, int direction) const {
    // The block whose centre lies nearest; halfway between two, the one on the
    // side the search comes from.
    const float at = (position - kBlock / 2) / kBlock;
    const int block =
        static_cast<int>(direction > 0 ? std::ceil(at - 0.5F) : std::floor(at + 0.5F));
    return period_[std::clamp(block, 0, kBlocks - 1)];
}

// Going back, the period is read where the last window's centre moved back by
// the last period points (half a block for the first step: the block's start).
// Going forward, the centre moves on by the mean period of the block holding it
// and the next one. Both as in the decoder that made the test vectors.
int Enhancer::StepPeriod(int window, int direction, int lastPeriod) const {
    const int middle = window + kBlock / 2;
    if (direction < 0) return PeriodAt(static_cast<float>(middle - lastPeriod), direction);
    const int block = std::clamp(middle / kBlock, 0, kBlocks - 1);
    const int after = std::min(block + 1, kBlocks - 1);
    const float reach = 0.5F * static_cast<float>(period_[block] + period_[after]);
    return PeriodAt(static_cast<float>(middle) + reach, direction);
}

bool Enhancer::Align(const float* centre, int estimate, float* located, float* sequence) const {
    // The search and the fractional-delay filters around it stay in the buffer,
    // save that at the newest end they may read one sample past it (as zero),
    // as in the decoder that made the test vectors.
    constexpr int kReach = kSlop + kTaps;
    if (estimate - kReach < 0 || estimate + kBlock + kReach > kLength + 1) return false;
    constexpr int kCandidates = 2 * kSlop + 1;
    float corr[kCandidates];
    for (int j = 0; j < kCandidates; ++j) {
        float sum = 0.0F;
        for (int i = 0; i < kBlock; ++i)
            sum += centre[i] * Sample(buffer_, kLength, estimate + j - kSlop + i);
        corr[j] = sum;
    }
    // The correlation is interpolated from these five values alone, and the
    // search stays within the estimate's +-2 samples.
    int bestBase = 0;
    int bestFraction = 0;
    float best = -1e30F;
    for (int j = 0; j < kCandidates; ++j) {
        for (int f = 0; f < (j == 0 ? 1 : kUpsample); ++f) {
            const float value = Fractional(corr, kCandidates, j, f);
            if (value > best) {
                best = value;
                bestBase = j;
                bestFraction = f;
            }
        }
    }
    const int base = estimate + bestBase - kSlop;
    for (int i = 0; i < kBlock; ++i)
        sequence[i] = Fractional(buffer_, kLength, base + i, bestFraction);
    *located = static_cast<float>(base) - static_cast<float>(bestFraction) / kUpsample;
    return true;
}

void Enhancer::EnhanceBlock(int start, float* out) const {
    const float* centre = buffer_ + start;
    float smooth[kBlock] = {};
    for (int direction = -1; direction <= 1; direction += 2) {
        int window = start;
        int period = kBlock / 2;
        float next = static_cast<float>(start);
        for (int n = 1; n <= kSide; ++n) {
            period = StepPeriod(window, direction, period);
            // The search window lies one sample early, and a found sequence is
            // measured from one sample after where it starts, as in the decoder
            // that made the test vectors.
            window =
                static_cast<int>(std::floor(next + static_cast<float>(direction * period) + 0.5F)) -
                1;
            float located = 0.0F;
            float sequence[kBlock];
            if (!Align(centre, window, &located, sequence)) break;
            next = located + 1.0F;
            const float w = SideWeight(direction * n);
            for (int i = 0; i < kBlock; ++i) smooth[i] += w * sequence[i];
        }
    }
    float w00 = 0.0F;  // smooth . smooth
    float w11 = 0.0F;  // centre . centre
    float w10 = 0.0F;
    for (int i = 0; i < kBlock; ++i) {
        w00 += smooth[i] * smooth[i];
        w11 += centre[i] * centre[i];
        w10 += smooth[i] * centre[i];
    }
    if (w00 <= 0.0F || w11 <= 0.0F) {
        std::copy_n(centre, kBlock, out);
        return;
    }
    const float c = std::sqrt(w11 / w00);
    float error = 0.0F;
    for (int i = 0; i < kBlock; ++i) {
        const float d = centre[i] - c * smooth[i];
        error += d * d;
    }
    if (error < kAllowedChange * w11) {
        for (int i = 0; i < kBlock; ++i) out[i] = c * smooth[i];
        return;
    }
    // Closest to the periodic version at the largest allowed change, with the
    // block's energy kept.
    const float b = kAllowedChange;
    const float denominator = w00 * w11 - w10 * w10;
    const float a =
        denominator > 0.0F ? std::sqrt((b - b * b / 4.0F) * w11 * w11 / denominator) : 0.0F;
    const float keep = 1.0F - b / 2.0F - a * w10 / w11;
    for (int i = 0; i < kBlock; ++i) out[i] = a * smooth[i] + keep * centre[i];
}

void Enhancer::Process(const float* excitation, float* enhanced) {
    const int length = mode_.blockLength;
    const int newBlocks = length / kBlock;
    std::copy(buffer_ + length, buffer_ + kLength, buffer_);
    std::copy_n(excitation, length, buffer_ + kLength - length);
    std::copy(period_ + newBlocks, period_ + kBlocks, period_);
    Downsample();
    for (int b = kBlocks - newBlocks; b < kBlocks; ++b) period_[b] = EstimatePeriod(b * kBlock);
    const int first = kLength - length - mode_.enhancerDelay;
    for (int b = 0; b < newBlocks; ++b) EnhanceBlock(first + b * kBlock, enhanced + b * kBlock);
}

}  // namespace CrvMedia::Ilbc
