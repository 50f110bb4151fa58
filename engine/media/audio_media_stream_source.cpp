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

Result AudioMediaStreamSource::Open() {
    if (capture_) return Result::NotAvailable;
    capture_ = std::make_unique<AudioRingBuffer>(ringBytes_);
    playback_ = std::make_unique<AudioRingBuffer>(ringBytes_);
    return Result::Ok;
}

Result AudioMediaStreamSource::Close() {
    MediaStreamSource::Close();
    capture_.reset();
    playback_.reset();
    return Result::Ok;
}

Result AudioMediaStreamSource::Pull(uint8_t* buffer, int32_t* length) {
    if (buffer == nullptr || length == nullptr) return Result::InvalidArgument;
    if (!Captures() || !IsStarted() || !capture_ || *length < 0) return Result::NotAvailable;
    *length = static_cast<int32_t>(capture_->Read(buffer, static_cast<uint32_t>(*length)));
    return Result::Ok;
}

Result AudioMediaStreamSource::Push(const uint8_t* buffer, int32_t length) {
    if (buffer == nullptr) return Result::InvalidArgument;
    if (!Plays() || !IsStarted() || !playback_ || length < 0) return Result::NotAvailable;
    MakeRoom(*playback_, static_cast<uint32_t>(length));
    playback_->Write(buffer, static_cast<uint32_t>(length));
    return Result::Ok;
}

Result AudioMediaStreamSource::Read(uint8_t* buffer, int32_t* length) {
    if (buffer == nullptr || length == nullptr) return Result::InvalidArgument;
    if (!Plays() || !IsStarted() || !playback_ || *length < 0) return Result::NotAvailable;
    const auto wanted = static_cast<uint32_t>(*length);
    if (playback_->Available() >= wanted) {
        playback_->Read(buffer, wanted);
    } else {
        std::memset(buffer, 0, wanted);
    }
    return Result::Ok;
}

Result AudioMediaStreamSource::Write(const uint8_t* buffer, int32_t length) {
    if (buffer == nullptr) return Result::InvalidArgument;
    if (!Captures() || !IsStarted() || !capture_ || length < 0) return Result::NotAvailable;
    MakeRoom(*capture_, static_cast<uint32_t>(length));
    capture_->Write(buffer, static_cast<uint32_t>(length));
    return Result::Ok;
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
