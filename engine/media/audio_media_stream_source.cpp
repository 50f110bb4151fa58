#include "media/audio_media_stream_source.h"

#include <cstring>

namespace CrvMedia {

AudioMediaStreamSource::AudioMediaStreamSource(uint16_t sampleRate, Direction direction,
                                               uint32_t ringBytes)
    : MediaStreamSource(sampleRate, direction), ringBytes_(ringBytes) {}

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
    capture_->Write(buffer, static_cast<uint32_t>(length));
    return 0;
}

}  // namespace CrvMedia
