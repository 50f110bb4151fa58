#include "media/audio_device_conference_peer.h"

#include <algorithm>

namespace CrvMedia {

AudioDeviceConferencePeer::AudioDeviceConferencePeer(MediaStreamSource* endpoint)
    : ConferencePeer(endpoint, kNoCall) {}

void AudioDeviceConferencePeer::Collect(int32_t samples, uint16_t rate) {
    ConferencePeer::Collect(samples, rate);
    input_.Measure(Input(), static_cast<std::size_t>(std::clamp(samples, 0, kBufferSamples)));
}

void AudioDeviceConferencePeer::Deliver(int32_t samples, uint16_t rate) {
    output_.Measure(Output(), static_cast<std::size_t>(std::clamp(samples, 0, kBufferSamples)));
    ConferencePeer::Deliver(samples, rate);
}

}  // namespace CrvMedia
