#include "echo_cancellation_stage.h"

namespace CrvMedia {

EchoCancellationStage::EchoCancellationStage(std::size_t bufferFrames)
    : bufferFrames_(bufferFrames), farEnd_(bufferFrames) {}

bool EchoCancellationStage::Configure(double inputLatency, double outputLatency, int sampleRate) {
    return reference_.Configure(inputLatency, outputLatency, sampleRate, bufferFrames_);
}

void EchoCancellationStage::SetEnabled(bool enabled) {
    if (enabled && !enabled_) {
        canceller_.Reset();
    }
    enabled_ = enabled;
}

bool EchoCancellationStage::ProcessCapture(std::int16_t* input, std::size_t count) {
    if (!enabled_ || count > farEnd_.size() || !reference_.Take(farEnd_.data(), count)) {
        return false;
    }
    canceller_.Process(input, farEnd_.data(), count);
    return true;
}

bool EchoCancellationStage::AppendPlayed(const std::int16_t* played, std::size_t count) {
    return enabled_ && reference_.Append(played, count);
}

}  // namespace CrvMedia
