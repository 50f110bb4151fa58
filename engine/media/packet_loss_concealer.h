#pragma once

#include <array>
#include <cstdint>

namespace CrvMedia {

// Waveform-substitution loss concealment for codecs without their own (G.711,
// GSM, G.729), after ITU-T G.711 Appendix I, in 80-sample (10 ms) blocks at 8 kHz.
//
// The decoder hands every block it outputs to Receive; when a frame is lost,
// Conceal synthesises audio by repeating the last pitch period(s) of that history,
// first one period, from 10 ms on two and from 20 ms on three, joined by
// overlap-add and faded out from 10 ms to silence at 60 ms. The first audio
// received after a loss is cross-faded with the synthetic continuation.
//
// Unlike the Appendix, the output is not delayed by a quarter pitch period: the
// codecs are sample-exact and callers rely on that, so the synthetic audio starts
// at the phase that continues the last real period instead.
//
// Threads: owned by one codec and used by its thread only.
class PacketLossConcealer {
  public:
    static constexpr int32_t kBlockSamples = 80;

    // Adds decoded audio to the history; after a loss, first cross-fades the start
    // of `pcm` in place with the synthetic continuation.
    void Receive(int16_t* pcm, int32_t samples);

    // Writes one synthetic block of kBlockSamples samples.
    void ConcealBlock(int16_t* pcm);

    // The counted form used by the codecs: count must be a positive multiple of
    // kBlockSamples (else -1 and nothing written); decremented by what was written.
    int Conceal(int32_t* count, int16_t* pcm);

  private:
    static constexpr int32_t kPitchMin = 40;   // 200 Hz
    static constexpr int32_t kPitchMax = 120;  // 66 Hz
    static constexpr int32_t kCorrelationLength = 160;
    static constexpr int32_t kMaxPeriods = 3;
    static constexpr int32_t kHistoryLength = kMaxPeriods * kPitchMax + kPitchMax / 4;
    static constexpr int32_t kSilentAfterBlocks = 6;  // 60 ms

    int32_t FindPitch() const;
    void BuildCycle(int32_t periods, std::array<float, kMaxPeriods * kPitchMax>& cycle) const;
    float NextSynthetic();
    float Gain(int32_t sampleInLoss) const;
    void AppendHistory(const int16_t* pcm, int32_t samples);

    std::array<int16_t, kHistoryLength> history_ = {};
    // History as it was when the loss began; the cycles are cut from it.
    std::array<int16_t, kHistoryLength> frozen_ = {};
    std::array<float, kMaxPeriods* kPitchMax> cycle_ = {};
    std::array<float, kMaxPeriods* kPitchMax> previousCycle_ = {};
    int32_t pitch_ = kPitchMax;
    int32_t periods_ = 0;
    int32_t cycleLength_ = 0;
    int32_t previousCycleLength_ = 0;
    int32_t position_ = 0;
    int32_t previousPosition_ = 0;
    int32_t crossFadeLeft_ = 0;  // samples still blending previousCycle_ into cycle_
    int32_t lostSamples_ = 0;    // synthetic samples since the loss began; 0 = no loss
};

}  // namespace CrvMedia
