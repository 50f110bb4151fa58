#include "resampling_converter.h"

#include <memory>

namespace CrvMedia {

ResamplingConverter::ResamplingConverter(uint32_t fromRate, uint32_t toRate)
    : resampler_(static_cast<int>(fromRate), static_cast<int>(toRate)) {}

void ResamplingConverter::Process(const int16_t* input, int32_t samples, int16_t* output) {
    // The containers convert whole multiples of the ratio, so the output
    // is exactly samples * toRate / fromRate.
    const auto in = static_cast<std::size_t>(samples);
    resampler_.Process({input, in}, {output, resampler_.MaxOutputCount(in)});
}

SampleRateConverterFactory ResamplingConverter::Factory() {
    return [](uint32_t fromRate, uint32_t toRate) -> std::unique_ptr<SampleRateConverter> {
        return std::make_unique<ResamplingConverter>(fromRate, toRate);
    };
}

}  // namespace CrvMedia
