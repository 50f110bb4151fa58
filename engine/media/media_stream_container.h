#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/media_stream_source.h"
#include "media/sample_rate_converter.h"

namespace CrvMedia {

// Stands between the device and one attached source, matching the source's rate
// to the device's. Rates whose ratio is exactly 2 or 4 are resampled; any other
// pair (including equal rates) passes through unchanged.
//
// The source is not owned. Made and destroyed with the device lock held on the
// attaching thread (this is where it allocates); Read and Write run in the device
// callback and never allocate.
class MediaStreamContainer {
  public:
    // Most device-rate samples one Read or Write may carry.
    static constexpr int32_t kMaxSamples = 9600;

    // Throws std::invalid_argument when resampling is needed and makeConverter
    // cannot make a converter.
    MediaStreamContainer(MediaStreamSource* source, uint32_t deviceRate,
                         const SampleRateConverterFactory& makeConverter);

    // Fills `samples` device-rate samples (silence where the source has none) and
    // answers the source's Read result; InvalidArgument when samples is outside 0..kMaxSamples.
    Result Read(int16_t* buffer, int32_t samples);
    // Hands `samples` device-rate samples to the source's Write.
    Result Write(const int16_t* buffer, int32_t samples);

    MediaStreamSource* Source() const { return source_; }
    bool Resampling() const { return resampling_; }

  private:
    // Source samples that correspond to `samples` device samples.
    int32_t SourceShare(int32_t samples) const;

    MediaStreamSource* source_;
    bool resampling_ = false;
    bool sourceIsFaster_ = false;
    int32_t ratio_ = 1;
    std::unique_ptr<SampleRateConverter> toDevice_;
    std::unique_ptr<SampleRateConverter> fromDevice_;
    std::vector<int16_t> scratch_;
};

}  // namespace CrvMedia
