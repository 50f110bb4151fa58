#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace CrvMedia {

// Converts 16-bit mono PCM between 8000, 16000 and 32000 Hz by whole factors
// (2 or 4) with a 49-tap low-pass FIR. One resampler serves one direction of
// one source (a media container owns one towards the device and one back),
// because the filter history carries over from buffer to buffer.
//
// Filters. Both tables are Kaiser-windowed sincs, centred on tap 24, cut off at
// the Nyquist frequency of the lower rate (fs_high / (2 * ratio)):
//
//   h[k] = G * w[k] * sinc((k - 24) / R) / S,   k = 0..48,
//   w[k] = I0(beta * sqrt(1 - ((k - 24) / 24)^2)) / I0(beta),
//   sinc(t) = sin(pi t) / (pi t),  S = sum over k of w[k] * sinc((k - 24) / R),
//
// with I0 the modified Bessel function of the first kind. Ratio 2 uses
// R = 2, beta = 5, gain G = 2.719; ratio 4 uses R = 4, beta = 4, G = 5.387.
// The taps therefore sum to G, and every output is (dot product) / G, so the
// pass band has unity gain. Beta trades the stop band against the edge of the
// pass band: ratio 2 stays within 0.05 dB up to 3.4 kHz and keeps images and
// aliases above 4.6 kHz more than 50 dB down; ratio 4 (only 49 taps at
// 32 kHz) stays within 0.7 dB up to 3.4 kHz and more than 40 dB down above
// 5 kHz.
//
// Interpolation stuffs R - 1 zeros after each input, which divides the pass
// band by R; those outputs are divided by G / R instead of G to restore the
// level. It is computed polyphase: output phase p of each input only meets
// real samples at taps p, p + R, ..., so it costs ceil(49 / R) multiply-adds
// per output instead of 49, with the same result.
//
// Threads: not thread-safe; the device callback (or whoever owns the
// container) is its only user. No allocation after construction.
class AudioResampler {
  public:
    static constexpr int kTaps = 49;
    static constexpr float kHalfBandGain = 2.719F;
    static constexpr float kQuarterBandGain = 5.387F;

    // Any rates may be given: unless one is 2 or 4 times the other (both from
    // {8000, 16000, 32000}) the resampler copies samples unchanged.
    AudioResampler(int fromRate, int toRate);

    // 2 or 4, or 0 when samples are copied unchanged.
    int Ratio() const { return ratio_; }
    bool Interpolates() const { return ratio_ != 0 && interpolate_; }

    // The most samples Process can produce from inputCount input samples.
    std::size_t MaxOutputCount(std::size_t inputCount) const;

    // Filters every input sample and writes the outputs to out. Answers the
    // number of samples written, or nothing (nothing consumed) when out is
    // smaller than MaxOutputCount(in.size()). When decimating, an input count
    // that is not a multiple of the ratio carries the phase into the next call.
    std::optional<std::size_t> Process(std::span<const std::int16_t> in,
                                       std::span<std::int16_t> out);

    // Forgets the history (silence) and the phase.
    void Reset();

    std::span<const float, kTaps> Coefficients() const { return *coefficients_; }

  private:
    void Push(float sample);
    std::int16_t Filter(const float* taps, float divisor) const;

    int ratio_ = 0;
    bool interpolate_ = false;
    const std::array<float, kTaps>* coefficients_ = nullptr;
    float gain_ = 1.0F;
    // The history is stored twice so that the newest historyLength_ samples
    // always form one contiguous window starting at position_. Decimating, it
    // holds the last kTaps inputs; interpolating, only the inputs, since the
    // stuffed zeros contribute nothing.
    std::array<float, 2 * kTaps> history_{};
    int historyLength_ = kTaps;
    int position_ = 0;
    // Interpolation: the taps of phase p at [p * historyLength_, ...); room
    // for R * ceil(kTaps / R) taps with R = 2 (50) or R = 4 (52).
    std::array<float, 4 * ((kTaps + 3) / 4)> phaseTaps_{};
    int phase_ = 0;
};

}  // namespace CrvMedia
