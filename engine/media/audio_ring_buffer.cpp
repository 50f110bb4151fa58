#include "media/audio_ring_buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace CrvMedia {
namespace {

uint32_t PowerOfTwoCapacity(uint32_t capacity) {
    if (capacity == 0 || capacity > (1u << 30)) {
        throw std::invalid_argument("ring capacity must be 1 .. 2^30 bytes");
    }
    return std::bit_ceil(capacity);
}

}  // namespace

AudioRingBuffer::AudioRingBuffer(uint32_t capacity)
    : bytes_(PowerOfTwoCapacity(capacity)), mask_(static_cast<uint32_t>(bytes_.size()) - 1) {}

uint32_t AudioRingBuffer::Write(const uint8_t* data, uint32_t length) {
    std::lock_guard lock(mutex_);
    const uint32_t count = std::min(length, Capacity() - (writeCount_ - readCount_));
    const uint32_t start = writeCount_ & mask_;
    const uint32_t first = std::min(count, Capacity() - start);
    std::memcpy(bytes_.data() + start, data, first);
    std::memcpy(bytes_.data(), data + first, count - first);
    writeCount_ += count;
    return count;
}

uint32_t AudioRingBuffer::Read(uint8_t* data, uint32_t length) {
    std::lock_guard lock(mutex_);
    const uint32_t count = std::min(length, writeCount_ - readCount_);
    const uint32_t start = readCount_ & mask_;
    const uint32_t first = std::min(count, Capacity() - start);
    std::memcpy(data, bytes_.data() + start, first);
    std::memcpy(data + first, bytes_.data(), count - first);
    readCount_ += count;
    return count;
}

uint32_t AudioRingBuffer::Available() const {
    std::lock_guard lock(mutex_);
    return writeCount_ - readCount_;
}

uint32_t AudioRingBuffer::Free() const {
    std::lock_guard lock(mutex_);
    return Capacity() - (writeCount_ - readCount_);
}

void AudioRingBuffer::Flush() {
    std::lock_guard lock(mutex_);
    readCount_ = writeCount_;
}

}  // namespace CrvMedia
