#include "media/sound_media_stream_source.h"

#include <algorithm>
#include <cstring>

namespace CrvMedia {

SoundMediaStreamSource::SoundMediaStreamSource(const uint8_t* data, uint32_t size,
                                               uint8_t bytesPerSample, uint16_t sampleRate,
                                               bool loop, uint16_t gapMs)
    : MediaStreamSource(sampleRate, kProducer),
      loop_(loop),
      gapMs_(loop ? gapMs : 0),
      bytesPerMs_(sampleRate / 1000U * bytesPerSample),
      lengthMs_(bytesPerMs_ == 0 ? 0 : size / bytesPerMs_) {
    // Whole milliseconds only: the run is length (+ gap) ms of the buffer.
    samples_.assign(static_cast<size_t>(lengthMs_ + gapMs_) * bytesPerMs_, 0);
    std::memcpy(samples_.data(), data, std::min<size_t>(size, samples_.size()));
}

Result SoundMediaStreamSource::Start() {
    const std::lock_guard lock(mutex_);
    playState_ = kPlaying;
    positionMs_ = 0;
    return MediaStreamSource::Start();
}

Result SoundMediaStreamSource::Stop() {
    const std::lock_guard lock(mutex_);
    if (playState_ == kPlaying) playState_ = kFinishing;
    // Counted from the start of the current run, so the run is finished
    // rather than replayed; stopped inside the gap, it ends at once.
    if (loop_ && lengthMs_ + gapMs_ > 0) positionMs_ %= lengthMs_ + gapMs_;
    loop_ = false;
    return MediaStreamSource::Stop();
}

Result SoundMediaStreamSource::Read(uint8_t* buffer, int32_t* length) {
    if (buffer == nullptr || length == nullptr) return Result::InvalidArgument;
    const std::lock_guard lock(mutex_);
    std::fill_n(buffer, std::max(*length, 0), uint8_t{0});
    if (playState_ == kIdle || lengthMs_ == 0) {
        playState_ = kIdle;
        return Result::NotAvailable;
    }
    const uint32_t wantedMs = static_cast<uint32_t>(std::max(*length, 0)) / bytesPerMs_;
    // The gap belongs to a looping run only; a sound told to finish plays
    // its sound to the end and stops there.
    const uint32_t runMs = loop_ ? lengthMs_ + gapMs_ : lengthMs_;
    uint32_t at = loop_ ? positionMs_ % runMs : std::min(positionMs_, runMs);
    uint32_t doneMs = 0;
    while (doneMs < wantedMs) {
        const uint32_t piece = std::min(wantedMs - doneMs, runMs - at);
        std::memcpy(buffer + static_cast<size_t>(doneMs) * bytesPerMs_,
                    samples_.data() + static_cast<size_t>(at) * bytesPerMs_,
                    static_cast<size_t>(piece) * bytesPerMs_);
        doneMs += piece;
        at += piece;
        if (at < runMs) break;
        if (!loop_) {
            playState_ = kIdle;
            break;
        }
        at = 0;
    }
    positionMs_ += wantedMs;
    return Result::Ok;
}

int32_t SoundMediaStreamSource::GetPlayState() const {
    const std::lock_guard lock(mutex_);
    return playState_;
}

uint32_t SoundMediaStreamSource::PositionMs() const {
    const std::lock_guard lock(mutex_);
    return positionMs_;
}

bool SoundMediaStreamSource::Loops() const {
    const std::lock_guard lock(mutex_);
    return loop_;
}

}  // namespace CrvMedia
