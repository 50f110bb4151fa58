#include "media/media_stream_container.h"

#include <algorithm>
#include <stdexcept>

namespace CrvMedia {

MediaStreamContainer::MediaStreamContainer(MediaStreamSource* source, uint32_t deviceRate,
                                           const SampleRateConverterFactory& makeConverter)
    : source_(source) {
    const uint32_t sourceRate = source->GetSampleRate();
    const uint32_t larger = std::max(sourceRate, deviceRate);
    const uint32_t smaller = std::min(sourceRate, deviceRate);
    if (smaller == 0 || larger % smaller != 0) return;
    const uint32_t ratio = larger / smaller;
    if (ratio != 2 && ratio != 4) return;
    if (makeConverter) {
        toDevice_ = makeConverter(sourceRate, deviceRate);
        fromDevice_ = makeConverter(deviceRate, sourceRate);
    }
    if (!toDevice_ || !fromDevice_) {
        throw std::invalid_argument("no resampler between the source and the device rate");
    }
    resampling_ = true;
    ratio_ = static_cast<int32_t>(ratio);
    sourceIsFaster_ = sourceRate > deviceRate;
    scratch_.resize(static_cast<size_t>(SourceShare(kMaxSamples)));
}

int32_t MediaStreamContainer::SourceShare(int32_t samples) const {
    return sourceIsFaster_ ? samples * ratio_ : samples / ratio_;
}

Result MediaStreamContainer::Read(int16_t* buffer, int32_t samples) {
    if (buffer == nullptr || samples < 0 || samples > kMaxSamples) return Result::InvalidArgument;
    std::fill_n(buffer, samples, int16_t{0});
    if (!resampling_) {
        int32_t length = samples * 2;
        return source_->Read(reinterpret_cast<uint8_t*>(buffer), &length);
    }
    const int32_t share = SourceShare(samples);
    std::fill_n(scratch_.data(), share, int16_t{0});
    int32_t length = share * 2;
    const Result result = source_->Read(reinterpret_cast<uint8_t*>(scratch_.data()), &length);
    toDevice_->Process(scratch_.data(), share, buffer);
    return result;
}

Result MediaStreamContainer::Write(const int16_t* buffer, int32_t samples) {
    if (buffer == nullptr || samples < 0 || samples > kMaxSamples) return Result::InvalidArgument;
    if (!resampling_) {
        return source_->Write(reinterpret_cast<const uint8_t*>(buffer), samples * 2);
    }
    const int32_t share = SourceShare(samples);
    fromDevice_->Process(buffer, sourceIsFaster_ ? share / ratio_ : share * ratio_,
                         scratch_.data());
    return source_->Write(reinterpret_cast<const uint8_t*>(scratch_.data()), share * 2);
}

}  // namespace CrvMedia
