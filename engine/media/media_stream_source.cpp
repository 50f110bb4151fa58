#include "media/media_stream_source.h"

namespace CrvMedia {
namespace {

std::atomic<int32_t> nextSourceId{0};

}  // namespace

MediaStreamSource::MediaStreamSource(uint16_t sampleRate, Direction direction)
    : sampleRate_(sampleRate), direction_(direction), id_(nextSourceId.fetch_add(1)) {}

Result MediaStreamSource::Close() {
    return IsStarted() ? Stop() : Result::Ok;
}

Result MediaStreamSource::Start() {
    started_.store(true, std::memory_order_release);
    return Result::Ok;
}

Result MediaStreamSource::Stop() {
    started_.store(false, std::memory_order_release);
    return Result::Ok;
}

Result MediaStreamSource::Pull(uint8_t* buffer, int32_t* length) {
    if (buffer == nullptr || length == nullptr) return Result::InvalidArgument;
    *length = 0;
    return Result::Ok;
}

Result MediaStreamSource::Push(const uint8_t* buffer, int32_t) {
    return buffer == nullptr ? Result::InvalidArgument : Result::Ok;
}

Result MediaStreamSource::Read(uint8_t* buffer, int32_t* length) {
    return Pull(buffer, length);
}

Result MediaStreamSource::Write(const uint8_t* buffer, int32_t length) {
    return Push(buffer, length);
}

int32_t MediaStreamSource::MillisecondsToBytes(int32_t milliseconds) const {
    return static_cast<int32_t>(int64_t{sampleRate_ / 1000} * bytesPerSample_ * milliseconds);
}

int32_t MediaStreamSource::BytesToMilliseconds(int32_t bytes) const {
    const int64_t bytesPerSecond = int64_t{sampleRate_} * bytesPerSample_;
    return bytesPerSecond == 0 ? 0 : static_cast<int32_t>(int64_t{bytes} * 1000 / bytesPerSecond);
}

}  // namespace CrvMedia
