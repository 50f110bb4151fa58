#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace CrvMedia {

// A resampler between two rates whose ratio is 2 or 4, fed in blocks. The dsp
// layer's resampler plugs in through this interface; a container makes one per
// direction and keeps its filter state between blocks.
class SampleRateConverter {
  public:
    virtual ~SampleRateConverter() = default;
    // Converts `samples` input samples into samples * toRate / fromRate output samples.
    virtual void Process(const int16_t* input, int32_t samples, int16_t* output) = 0;
};

using SampleRateConverterFactory =
    std::function<std::unique_ptr<SampleRateConverter>(uint32_t fromRate, uint32_t toRate)>;

}  // namespace CrvMedia
