#pragma once

#include <cstdint>
#include <vector>

struct SpeexResamplerState_;

namespace CrvMedia {

// Bridges a sound device that runs at its own rate (a JACK server at 48 kHz,
// a USB headset at 44.1 kHz) and the source tables, which mix at the rate
// the engine asked for. Each device buffer becomes a whole number of
// milliseconds of mix frames, since the engine's sounds are cut in whole
// milliseconds (their running total follows the exact ratio, so neither
// side drifts); the capture and playback directions go through speexdsp's
// resampler, each with a short queue that absorbs the difference, at most a
// millisecond and a sample or two per buffer.
//
// Threads: made and destroyed with the device mutex held and the streams
// closed (it allocates there). The capture side (MixFrames(kCapture),
// Capture) and the playback side (MixFrames(kPlayback), Play) each run on
// one device callback thread, the same one for a duplex stream; neither
// allocates.
class DeviceRateConverter {
  public:
    enum Side { kCapture = 0, kPlayback = 1 };

    // deviceFrames of one buffer at most maxDeviceFrames.
    DeviceRateConverter(uint32_t mixRate, uint32_t deviceRate, uint32_t maxDeviceFrames);
    ~DeviceRateConverter();
    DeviceRateConverter(const DeviceRateConverter&) = delete;
    DeviceRateConverter& operator=(const DeviceRateConverter&) = delete;

    // The mix frames that stand for that side's next deviceFrames device
    // frames: a multiple of BlockFrames().
    uint32_t MixFrames(Side side, uint32_t deviceFrames);
    // Converts deviceFrames of captured mono audio and gives mixFrames of
    // it at the mix rate (silence while the queue first fills).
    void Capture(const int16_t* device, uint32_t deviceFrames, int16_t* mix, uint32_t mixFrames);
    // Converts mixFrames of the mix and gives deviceFrames of it at the
    // device rate.
    void Play(const int16_t* mix, uint32_t mixFrames, int16_t* device, uint32_t deviceFrames);

    // The most mix frames one buffer of maxDeviceFrames can stand for.
    uint32_t MaxMixFrames() const { return maxMixFrames_; }
    // A millisecond of mix frames.
    uint32_t BlockFrames() const { return blockFrames_; }
    uint32_t MixRate() const { return mixRate_; }
    uint32_t DeviceRate() const { return deviceRate_; }

  private:
    // Samples a queue starts with beyond a block, so that a buffer
    // converted one sample short does not leave a gap.
    static constexpr uint32_t kPrefill = 8;

    // Converts inCount samples onto the queue (count of them filled), then
    // moves outCount samples from its front to out, silence where it runs
    // short.
    static void Pass(SpeexResamplerState_* resampler, const int16_t* in, uint32_t inCount,
                     std::vector<int16_t>& queue, uint32_t& count, int16_t* out, uint32_t outCount);

    uint32_t mixRate_;
    uint32_t deviceRate_;
    uint32_t blockFrames_;
    uint32_t deviceBlockFrames_;
    uint32_t maxMixFrames_;
    uint64_t devicePosition_[2] = {0, 0};
    SpeexResamplerState_* toMix_ = nullptr;
    SpeexResamplerState_* toDevice_ = nullptr;
    std::vector<int16_t> captured_;
    uint32_t capturedCount_;
    std::vector<int16_t> played_;
    uint32_t playedCount_;
};

}  // namespace CrvMedia
