#pragma once

#include <atomic>
#include <cstdint>

#include "media/result.h"

namespace CrvMedia {

// The one interface of every audio producer or consumer: 16-bit signed
// little-endian mono PCM at the source's own rate. Buffers are raw bytes; lengths
// are in bytes. Results: Ok done, NotAvailable not possible in this state or
// direction, InvalidArgument missing argument.
//
// Ownership: whoever makes a source destroys it; device tables and containers
// only refer to it. Threads: Read and Write are called by the device callback
// with the device lock held; Pull and Push by mixers; the rest by the owner.
// Kinds exchange audio with other threads through AudioRingBuffers.
class MediaStreamSource {
  public:
    enum Direction : int32_t { kProducer = 0, kConsumer = 1, kBoth = 2 };

    virtual ~MediaStreamSource() = default;
    MediaStreamSource(const MediaStreamSource&) = delete;
    MediaStreamSource& operator=(const MediaStreamSource&) = delete;

    virtual Result Open() { return Result::Ok; }
    virtual Result Close();
    virtual Result Start();
    virtual Result Stop();
    // Takes up to *length bytes of audio out of the source; *length becomes the count given.
    virtual Result Pull(uint8_t* buffer, int32_t* length);
    virtual Result Push(const uint8_t* buffer, int32_t length);
    // The device layer's pull for the speaker and ring tables. For a sound, a
    // result other than Ok means it has ended.
    virtual Result Read(uint8_t* buffer, int32_t* length);
    // The device layer's push for the microphone table.
    virtual Result Write(const uint8_t* buffer, int32_t length);
    // Sounds are detached by the mixer once their Read reports the end.
    virtual bool IsSound() const { return false; }

    bool IsStarted() const { return started_.load(std::memory_order_acquire); }
    int32_t GetId() const { return id_; }
    int32_t GetDirection() const { return direction_.load(std::memory_order_acquire); }
    int32_t MillisecondsToBytes(int32_t milliseconds) const;
    int32_t BytesToMilliseconds(int32_t bytes) const;
    uint8_t GetBytesPerSample() const { return bytesPerSample_; }
    uint16_t GetSampleRate() const { return sampleRate_; }

  protected:
    // Takes the next id of the process-wide counter (0, 1, 2, ...; never reused).
    MediaStreamSource(uint16_t sampleRate, Direction direction);
    // For kinds whose direction changes while the device callback may read it.
    void SetDirection(Direction direction) {
        direction_.store(direction, std::memory_order_release);
    }

  private:
    uint8_t bytesPerSample_ = 2;
    uint16_t sampleRate_;
    std::atomic<bool> started_ = false;
    std::atomic<int32_t> direction_;
    int32_t id_;
};

}  // namespace CrvMedia
