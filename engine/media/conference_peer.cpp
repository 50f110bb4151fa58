#include "media/conference_peer.h"

#include <algorithm>

namespace CrvMedia {

ConferencePeer::ConferencePeer(MediaStreamSource* source, int32_t callId)
    : source_(source), callId_(callId) {}

int32_t ConferencePeer::RatioTo(int32_t samples, uint16_t rate) const {
    const int32_t sourceRate = source_->GetSampleRate();
    for (const int32_t ratio : {2, 4}) {
        if (sourceRate == rate * ratio && samples * ratio <= kBufferSamples) return ratio;
    }
    return 1;
}

void ConferencePeer::Collect(int32_t samples, uint16_t rate) {
    samples = std::clamp(samples, 0, kBufferSamples);
    input_.fill(0);
    if (muted_ || source_ == nullptr) return;
    const int32_t ratio = RatioTo(samples, rate);
    int32_t length = samples * ratio * 2;
    if (source_->Pull(reinterpret_cast<uint8_t*>(input_.data()), &length) != Result::Ok) {
        input_.fill(0);
        return;
    }
    if (ratio == 1) return;
    for (int32_t i = 0; i < samples; ++i) {
        int32_t sum = 0;
        for (int32_t j = 0; j < ratio; ++j) sum += input_[i * ratio + j];
        input_[i] = static_cast<int16_t>(sum / ratio);
    }
    std::fill(input_.begin() + samples, input_.end(), 0);
}

void ConferencePeer::Deliver(int32_t samples, uint16_t rate) {
    samples = std::clamp(samples, 0, kBufferSamples);
    if (!muted_ && source_ != nullptr) {
        const int32_t ratio = RatioTo(samples, rate);
        // Backwards, so that each sample is repeated before it is overwritten.
        for (int32_t i = samples * ratio - 1; ratio > 1 && i >= 0; --i) {
            output_[i] = output_[i / ratio];
        }
        source_->Push(reinterpret_cast<const uint8_t*>(output_.data()), samples * ratio * 2);
    }
    output_.fill(0);
}

}  // namespace CrvMedia
