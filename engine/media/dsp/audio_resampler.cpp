#include "audio_resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace CrvMedia {
namespace {

constexpr int kCentre = AudioResampler::kTaps / 2;

std::array<float, AudioResampler::kTaps> DesignLowPass(int ratio, double beta, double gain) {
    std::array<double, AudioResampler::kTaps> taps{};
    double sum = 0.0;
    for (int k = 0; k < AudioResampler::kTaps; ++k) {
        const double t = static_cast<double>(k - kCentre) / ratio;
        const double sinc =
            k == kCentre ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
        const double r = static_cast<double>(k - kCentre) / kCentre;
        const double window =
            std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - r * r)) / std::cyl_bessel_i(0.0, beta);
        taps[k] = window * sinc;
        sum += taps[k];
    }
    std::array<float, AudioResampler::kTaps> scaled{};
    for (int k = 0; k < AudioResampler::kTaps; ++k) {
        scaled[k] = static_cast<float>(taps[k] * gain / sum);
    }
    return scaled;
}

const std::array<float, AudioResampler::kTaps>& HalfBandTable() {
    static const auto table = DesignLowPass(2, 5.0, AudioResampler::kHalfBandGain);
    return table;
}

const std::array<float, AudioResampler::kTaps>& QuarterBandTable() {
    static const auto table = DesignLowPass(4, 4.0, AudioResampler::kQuarterBandGain);
    return table;
}

bool IsSupportedRate(int rate) {
    return rate == 8000 || rate == 16000 || rate == 32000;
}

}  // namespace

AudioResampler::AudioResampler(int fromRate, int toRate) {
    if (!IsSupportedRate(fromRate) || !IsSupportedRate(toRate) || fromRate == toRate) {
        return;
    }
    interpolate_ = toRate > fromRate;
    ratio_ = interpolate_ ? toRate / fromRate : fromRate / toRate;
    // The table follows the factor: a 32000 <-> 16000 conversion keeps the
    // 4-8 kHz band of a wideband source, so it takes the half-band filter.
    if (ratio_ == 2) {
        coefficients_ = &HalfBandTable();
        gain_ = kHalfBandGain;
    } else {
        coefficients_ = &QuarterBandTable();
        gain_ = kQuarterBandGain;
    }
    if (interpolate_) {
        // Phase p of the zero-stuffed signal meets non-zero history only at
        // taps p, p + R, p + 2R, ...: each phase gets those taps in order.
        historyLength_ = (kTaps + ratio_ - 1) / ratio_;
        for (int p = 0; p < ratio_; ++p) {
            for (int j = 0; j < historyLength_; ++j) {
                const int k = p + ratio_ * j;
                phaseTaps_[static_cast<std::size_t>(p * historyLength_ + j)] =
                    k < kTaps ? (*coefficients_)[static_cast<std::size_t>(k)] : 0.0F;
            }
        }
    }
}

std::size_t AudioResampler::MaxOutputCount(std::size_t inputCount) const {
    if (ratio_ == 0) {
        return inputCount;
    }
    if (interpolate_) {
        return inputCount * static_cast<std::size_t>(ratio_);
    }
    return (inputCount + static_cast<std::size_t>(ratio_) - 1) / static_cast<std::size_t>(ratio_);
}

void AudioResampler::Reset() {
    history_.fill(0.0F);
    position_ = 0;
    phase_ = 0;
}

void AudioResampler::Push(float sample) {
    position_ = position_ == 0 ? historyLength_ - 1 : position_ - 1;
    history_[static_cast<std::size_t>(position_)] = sample;
    history_[static_cast<std::size_t>(position_ + historyLength_)] = sample;
}

std::int16_t AudioResampler::Filter(const float* taps, float divisor) const {
    const float* window = history_.data() + position_;
    float acc = 0.0F;
    for (int k = 0; k < historyLength_; ++k) {
        acc += taps[k] * window[k];
    }
    const float value = std::clamp(std::nearbyint(acc / divisor), -32768.0F, 32767.0F);
    return static_cast<std::int16_t>(value);
}

std::optional<std::size_t> AudioResampler::Process(std::span<const std::int16_t> in,
                                                   std::span<std::int16_t> out) {
    if (out.size() < MaxOutputCount(in.size())) {
        return std::nullopt;
    }
    if (ratio_ == 0) {
        std::copy(in.begin(), in.end(), out.begin());
        return in.size();
    }
    std::size_t written = 0;
    if (interpolate_) {
        const float divisor = gain_ / static_cast<float>(ratio_);
        for (const std::int16_t sample : in) {
            Push(sample);
            for (int p = 0; p < ratio_; ++p) {
                out[written++] = Filter(phaseTaps_.data() + p * historyLength_, divisor);
            }
        }
    } else {
        for (const std::int16_t sample : in) {
            Push(sample);
            if (++phase_ == ratio_) {
                phase_ = 0;
                out[written++] = Filter(coefficients_->data(), gain_);
            }
        }
    }
    return written;
}

}  // namespace CrvMedia
