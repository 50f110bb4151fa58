#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace CrvMedia {

// The adaptive echo canceller: a 256-tap filter that models the path from the
// loudspeaker to the microphone (32 ms at 8000 Hz) and subtracts its estimate
// from every microphone sample.
//
// Per sample it costs 256 multiply-adds for the estimate and 8 x 32 for the
// adaptation: the taps are updated in blocks of 32 samples, eight taps per
// sample (tap k when k mod 32 is the sample's block index), each with the
// correlation of the last 32 errors and far-end samples, normalised by the
// square of the far end's long-term level. Adaptation pauses for 600 samples
// (75 ms at 8000 Hz) whenever the near end is louder than the loudest far end
// of this or the previous 32-sample block (double talk), and never runs while
// the far end is quiet (long-term level of 800 or less). A residual under
// 1/16 of the far end's long-term level is output as silence.
//
// Threads: owned by the device layer and used only from the device callback,
// which holds the device mutex; Reset is called under the same mutex. No
// allocation.
class EchoCanceller {
  public:
    static constexpr int kTaps = 256;
    static constexpr int kBlock = 32;
    static constexpr int kHangoverSamples = 600;

    EchoCanceller() { Reset(); }

    // Zeroes every field, taps included (the state when the canceller is
    // switched on).
    void Reset();

    // One step: microphone sample in, far-end sample that the loudspeaker
    // played one device latency earlier; answers the cleaned sample.
    std::int16_t Process(std::int16_t microphone, std::int16_t farEnd);

    // Runs Process over a buffer: microphone[i] against farEnd[i], in place.
    void Process(std::int16_t* microphone, const std::int16_t* farEnd, std::size_t count);

    // The taps: Coefficients()[k] weighs the far-end sample k samples old.
    std::span<const float, kTaps> Coefficients() const { return taps_; }
    // Samples of adaptation pause still to run.
    int Hangover() const { return hangover_; }

  private:
    static constexpr int kFarHistory = kTaps + kBlock;

    std::array<float, kTaps> taps_{};
    // Both histories are stored twice and newest first: sample j old is
    // far_[farPos_ + j], so every window is one contiguous run.
    std::array<float, 2 * kFarHistory> far_{};
    std::array<float, 2 * kBlock> error_{};
    int farPos_ = 0;
    int errorPos_ = 0;
    int blockIndex_ = 0;
    float blockMax_ = 0.0F;
    float previousBlockMax_ = 0.0F;
    float nearLevel_ = 0.0F;
    float farLevel_ = 0.0F;
    float errorLevel_ = 0.0F;
    float farLongLevel_ = 0.0F;
    int hangover_ = 0;
};

}  // namespace CrvMedia
