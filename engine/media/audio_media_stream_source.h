#pragma once

#include <cstdint>
#include <memory>

#include "media/audio_ring_buffer.h"
#include "media/media_stream_source.h"

namespace CrvMedia {

// A pair of rings that joins a mixer to the sound device: the device's
// microphone table fills the capture ring through Write and the mixer takes
// it out with Pull; the mixer fills the playback ring through Push and the
// speaker table empties it with Read.
//
// Read hands out a whole request or nothing (silence): while the mixer and
// the device run on clocks of their own, waiting for a full buffer keeps a
// cushion of about one device period instead of a gap inside every buffer.
// When one clock runs faster than the other, audio piles up on the slower
// side; each ring keeps at most `maxQueuedBytes` and drops the oldest
// audio beyond it, so the delay stays bounded however long the source runs.
//
// Threads: Open and Close by the owner while the source is in no table and
// no mixer; Read and Write from the device callback; Pull and Push from the
// mixing thread. The rings carry their own locks.
class AudioMediaStreamSource final : public MediaStreamSource {
  public:
    // ringBytes: the capacity of each ring (rounded up to a power of two);
    // maxQueuedBytes: the most either ring keeps (at most ringBytes).
    AudioMediaStreamSource(uint16_t sampleRate, Direction direction, uint32_t ringBytes,
                           uint32_t maxQueuedBytes);
    ~AudioMediaStreamSource() override;

    // Makes the rings; NotAvailable when open already.
    Result Open() override;
    // Stops the source and drops the rings.
    Result Close() override;
    Result Pull(uint8_t* buffer, int32_t* length) override;
    Result Push(const uint8_t* buffer, int32_t length) override;
    Result Read(uint8_t* buffer, int32_t* length) override;
    Result Write(const uint8_t* buffer, int32_t length) override;

  private:
    bool Captures() const { return GetDirection() != kConsumer; }
    bool Plays() const { return GetDirection() != kProducer; }

    // Drops the oldest audio so that `incoming` more bytes stay within the bound.
    void MakeRoom(AudioRingBuffer& ring, uint32_t incoming) const;

    uint32_t ringBytes_;
    uint32_t maxQueuedBytes_;
    std::unique_ptr<AudioRingBuffer> capture_;
    std::unique_ptr<AudioRingBuffer> playback_;
};

}  // namespace CrvMedia
