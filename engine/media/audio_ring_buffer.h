#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace CrvMedia {

// A byte ring between a source's thread and the device callback. The capacity is
// rounded up to a power of two so positions wrap with a mask. Every operation
// takes the ring's own mutex for just the copy, so any thread may call any of
// them; nothing allocates after construction.
class AudioRingBuffer {
  public:
    explicit AudioRingBuffer(uint32_t capacity);

    // Copies as much as fits and drops the rest; answers the bytes taken.
    uint32_t Write(const uint8_t* data, uint32_t length);
    // Copies up to `length` bytes out; answers the bytes given.
    uint32_t Read(uint8_t* data, uint32_t length);
    uint32_t Available() const;
    uint32_t Free() const;
    void Flush();
    uint32_t Capacity() const { return static_cast<uint32_t>(bytes_.size()); }

  private:
    mutable std::mutex mutex_;
    std::vector<uint8_t> bytes_;
    uint32_t mask_;
    // Free-running counters; their difference is the fill, wrapping is harmless.
    uint32_t readCount_ = 0;
    uint32_t writeCount_ = 0;
};

}  // namespace CrvMedia
