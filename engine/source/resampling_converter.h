#pragma once

#include <cstdint>

#include "audio_resampler.h"
#include "media/sample_rate_converter.h"

namespace CrvMedia {

// Puts the dsp layer's AudioResampler behind the media containers'
// SampleRateConverter interface. Same threading as the resampler: one
// container, one thread at a time; no allocation.
class ResamplingConverter final : public SampleRateConverter {
  public:
    ResamplingConverter(uint32_t fromRate, uint32_t toRate);
    void Process(const int16_t* input, int32_t samples, int16_t* output) override;

    // The factory the device tables are made with.
    static SampleRateConverterFactory Factory();

  private:
    AudioResampler resampler_;
};

}  // namespace CrvMedia
