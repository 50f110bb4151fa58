#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace CrvMedia {

// A ring of 16-bit samples whose capacity is a power of two, without a lock.
//
// The signal-processing stages keep their private rings in this form: the
// canceller's far-end reference and a compensator's pending samples are
// produced and consumed on one thread (the device callback, or the Read of the
// network source that owns them), so the locking AudioRingBuffer that sources
// share with their own threads would only add a mutex to the callback.
//
// Threads: one thread at a time; the owner serialises all calls.
// Allocation happens only in the constructor and in Reallocate(), never in
// Write/Read, so the ring may be used from the device callback.
class SampleRing {
  public:
    // capacity is rounded up to the next power of two (at least 1).
    explicit SampleRing(std::size_t capacity);

    // Replaces the storage with an empty ring of the given capacity (rounded
    // up to a power of two). Allocates: not for the device callback.
    void Reallocate(std::size_t capacity);

    // Copies as many samples as fit and answers that count; the rest is dropped.
    std::size_t Write(const std::int16_t* samples, std::size_t count);
    // Copies up to count samples out and answers how many were copied.
    std::size_t Read(std::int16_t* samples, std::size_t count);

    std::size_t Available() const { return writeCount_ - readCount_; }
    std::size_t Free() const { return capacity_ - Available(); }
    std::size_t Capacity() const { return capacity_; }
    void Flush() { readCount_ = writeCount_; }

  private:
    std::unique_ptr<std::int16_t[]> data_;
    std::size_t capacity_ = 0;
    // Free-running counters: their difference is the fill level, so the ring
    // can hold exactly its capacity (a device buffer that fits is never refused
    // for the sake of a sentinel slot).
    std::size_t readCount_ = 0;
    std::size_t writeCount_ = 0;
};

}  // namespace CrvMedia
