#include "media/audio_media_stream_source.h"

#include <algorithm>
#include <cstring>

namespace CrvMedia {

AudioMediaStreamSource::AudioMediaStreamSource(uint16_t sampleRate, Direction direction,
                                               uint32_t ringBytes, uint32_t maxQueuedBytes)
    : MediaStreamSource(sampleRate, direction),
      ringBytes_(ringBytes),
      maxQueuedBytes_(std::min(maxQueuedBytes, ringBytes) & ~1U) {}

AudioMediaStreamSource::~AudioMediaStreamSource() {
    AudioMediaStreamSource::Close();
}

int AudioMediaStreamSource::Open() {
    if (capture_) return -2;
    capture_ = std::make_unique<AudioRingBuffer>(ringBytes_);
    playback_ = std::make_unique<AudioRingBuffer>(ringBytes_);
    return 0;
}

int AudioMediaStreamSource::Close() {
    MediaStreamSource::Close();
    capture_.reset();
    playback_.reset();
    return 0;
}

int AudioMediaStreamSource::Pull(uint8_t* buffer, int32_t* length) {
    if (buffer == nullptr || length == nullptr) return -1;
    if (!Captures() || !IsStarted() || !capture_ || *length < 0) return -2;
    *length = static_cast<int32_t>(capture_->Read(buffer, static_cast<uint32_t>(*length)));
    return 0;
}

int AudioMediaStreamSource::Push(const uint8_t* buffer, int32_t length) {
    if (buffer == nullptr) return -1;
    if (!Plays() || !IsStarted() || !playback_ || length < 0) return -2;
    MakeRoom(*playback_, static_cast<uint32_t>(length));
    playback_->Write(buffer, static_cast<uint32_t>(length));
    return 0;
}

int AudioMediaStreamSource::Read(uint8_t* buffer, int32_t* length) {
    if (buffer == nullptr || length == nullptr) return -1;
    if (!Plays() || !IsStarted() || !playback_ || *length < 0) return -2;
    const auto wanted = static_cast<uint32_t>(*length);
    if (playback_->Available() >= wanted) {
        playback_->Read(buffer, wanted);
    } else {
        std::memset(buffer, 0, wanted);
    }
    return 0;
}

int AudioMediaStreamSource::Write(const uint8_t* buffer, int32_t length) {
    if (buffer == nullptr) return -1;
    if (!Captures() || !IsStarted() || !capture_ || length < 0) return -2;
    MakeRoom(*capture_, static_cast<uint32_t>(length));
    capture_->Write(buffer, static_cast<uint32_t>(length));
    return 0;
}

void AudioMediaStreamSource::MakeRoom(AudioRingBuffer& ring, uint32_t incoming) const {
    const uint32_t queued = ring.Available();
    if (queued + incoming <= maxQueuedBytes_) return;
    // Whole samples only, so that what stays keeps its alignment.
    uint32_t excess = std::min(queued, (queued + incoming - maxQueuedBytes_ + 1) & ~1U);
    uint8_t dropped[256];
    while (excess > 0) {
        const uint32_t taken = ring.Read(dropped, std::min<uint32_t>(excess, sizeof dropped));
        if (taken == 0) break;
        excess -= taken;
    }
}

}  // namespace CrvMedia
