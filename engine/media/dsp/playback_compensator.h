#pragma once

#include <cstddef>
#include <cstdint>

#include "audio_compensator.h"

namespace CrvMedia {

// The playback side of a network media source (RTP or IAX2): what its Read
// does between the receive ring, filled by the source's own thread, and the
// device callback that asks for a buffer.
//
// Each Read ticks the compensator with the request, waits until the receive
// ring has once held a whole request (priming), serves the pending samples
// first and then the ring, fills a gap of at most a quarter of the request by
// lengthening what it has, and, when the compensator is on and the clocks
// differ by 60 samples or more, stretches the full buffer to pull the ring
// back towards its usual fill.
//
// Threads: Read runs in the device callback (through the source's Read); the
// object belongs to one source and is never shared. No allocation after
// construction.
class PlaybackCompensator {
  public:
    // The source's receive ring as Read needs it. The source adapts its own
    // ring (an AudioRingBuffer of bytes) to this.
    class ReceiveRing {
      public:
        virtual ~ReceiveRing() = default;
        virtual std::size_t Available() const = 0;
        // Copies up to count samples out; answers how many were copied.
        virtual std::size_t Read(std::int16_t* samples, std::size_t count) = 0;
    };

    struct Result {
        // Samples handed to the device: 0 while priming, else the request.
        std::size_t delivered = 0;
        // Trailing samples of the delivered buffer left silent because the
        // ring ran dry (an underrun).
        std::size_t silent = 0;
    };

    // compensate is the process-wide switch as it stood when the source was
    // made: without it only gaps are filled.
    PlaybackCompensator(int sampleRate, bool compensate);

    // Fills buffer (count samples, which the caller has zeroed) at nowMs on
    // the engine clock.
    Result Read(std::int16_t* buffer, std::size_t count, std::uint32_t nowMs, ReceiveRing& ring);

    bool Primed() const { return primed_; }
    const AudioCompensator& Compensator() const { return compensator_; }

  private:
    AudioCompensator compensator_;
    bool compensate_;
    bool primed_ = false;
};

}  // namespace CrvMedia
