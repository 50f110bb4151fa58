#pragma once

#include <cstddef>
#include <cstdint>

#include "sample_ring.h"

namespace CrvMedia {

// The far-end reference of the echo canceller: what the loudspeaker played,
// handed back to the input side one mean device latency later.
//
// The delay is the mean of the input and output latencies in whole samples,
// (int)((input + output) * rate * 0.5). The ring holds the smallest power of
// two of bytes above the delay; it is read only once it holds the delay, so
// the reference lags the played signal by the delay rounded up to whole
// device buffers.
//
// Threads: Configure is called by the device layer when it starts or opens
// its streams (it may allocate); Append, Take and Clear are called from the
// device callback, under the device mutex, and never allocate.
class EchoReference {
  public:
    // Sizes the ring for the latencies (seconds), the device rate and the
    // device buffer (frames). The ring is made again, empty, only when the
    // delay or the buffer size changed; answers whether it was.
    bool Configure(double inputLatency, double outputLatency, int sampleRate,
                   std::size_t bufferFrames);

    std::size_t DelaySamples() const { return delaySamples_; }
    std::size_t CapacitySamples() const { return ring_.Capacity(); }

    // Appends one played (mono) buffer; a buffer that does not fit whole is
    // dropped and false answered, so the reference never overwrites itself.
    bool Append(const std::int16_t* played, std::size_t count);

    // Fills farEnd with count samples when the ring holds at least the delay
    // and at least count samples; otherwise reads nothing and answers false
    // (the microphone buffer then passes unprocessed).
    bool Take(std::int16_t* farEnd, std::size_t count);

    void Clear() { ring_.Flush(); }

  private:
    std::size_t delaySamples_ = 0;
    std::size_t bufferFrames_ = 0;
    SampleRing ring_{1};
};

}  // namespace CrvMedia
