#include "echo_canceller.h"

#include <algorithm>
#include <cmath>

namespace CrvMedia {

void EchoCanceller::Reset() {
    taps_.fill(0.0F);
    far_.fill(0.0F);
    error_.fill(0.0F);
    farPos_ = 0;
    errorPos_ = 0;
    blockIndex_ = 0;
    blockMax_ = 0.0F;
    previousBlockMax_ = 0.0F;
    nearLevel_ = 0.0F;
    farLevel_ = 0.0F;
    errorLevel_ = 0.0F;
    farLongLevel_ = 0.0F;
    hangover_ = 0;
}

std::int16_t EchoCanceller::Process(std::int16_t microphone, std::int16_t farEnd) {
    blockIndex_ = (blockIndex_ + 1) % kBlock;
    const int i = blockIndex_;

    const float s = microphone;
    const float x = farEnd;
    farPos_ = farPos_ == 0 ? kFarHistory - 1 : farPos_ - 1;
    far_[static_cast<std::size_t>(farPos_)] = x;
    far_[static_cast<std::size_t>(farPos_ + kFarHistory)] = x;
    const float* farWindow = far_.data() + farPos_;

    float estimate = 0.0F;
    for (int k = 0; k < kTaps; ++k) {
        estimate += taps_[static_cast<std::size_t>(k)] * farWindow[k];
    }

    const float e = s - estimate;
    errorPos_ = errorPos_ == 0 ? kBlock - 1 : errorPos_ - 1;
    error_[static_cast<std::size_t>(errorPos_)] = e;
    error_[static_cast<std::size_t>(errorPos_ + kBlock)] = e;
    const float* errorWindow = error_.data() + errorPos_;

    nearLevel_ = 0.96875F * nearLevel_ + 0.0625F * std::fabs(s);
    farLevel_ = 0.96875F * farLevel_ + 0.03125F * std::fabs(x);
    errorLevel_ = 0.9921875F * errorLevel_ + 0.0078125F * std::fabs(e);
    farLongLevel_ = 0.9921875F * farLongLevel_ + 0.03125F * std::fabs(x) + 0.25F;

    std::int16_t output = 0;
    if (errorLevel_ / farLongLevel_ >= 0.0625F) {
        output = static_cast<std::int16_t>(std::clamp(e, -32768.0F, 32767.0F));
    }

    if (i == 0) {
        previousBlockMax_ = blockMax_;
        blockMax_ = farLevel_;
    } else {
        blockMax_ = std::max(blockMax_, farLevel_);
    }

    if (hangover_ > 0) {
        --hangover_;
    } else if (nearLevel_ > previousBlockMax_ || nearLevel_ > blockMax_) {
        hangover_ = kHangoverSamples;
    } else if (farLongLevel_ > 800.0F) {
        const float scale = 1.0F / (farLongLevel_ * farLongLevel_) / 1024.0F;
        for (int k = i; k < kTaps; k += kBlock) {
            const float* farAtK = farWindow + k;
            float g = 0.0F;
            for (int j = 0; j < kBlock; ++j) {
                g += errorWindow[j] * farAtK[j];
            }
            taps_[static_cast<std::size_t>(k)] += g * scale;
        }
    }
    return output;
}

void EchoCanceller::Process(std::int16_t* microphone, const std::int16_t* farEnd,
                            std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) {
        microphone[n] = Process(microphone[n], farEnd[n]);
    }
}

}  // namespace CrvMedia
