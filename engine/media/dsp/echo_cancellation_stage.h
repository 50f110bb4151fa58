#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "echo_canceller.h"
#include "echo_reference.h"

namespace CrvMedia {

// The echo canceller as the device callback runs it: the on/off switch, the
// canceller and its far-end reference ring.
//
// Use from the device callback, once per buffer: after the output buffer has
// been mixed, call ProcessCapture(input) on the (mono) microphone buffer, then
// AppendPlayed(mix) with the mono mix that was played.
//
// Threads: Configure allocates and is called when the streams are set up;
// SetEnabled is called by the exported switch under the device mutex; the two
// per-buffer calls run in the device callback under that mutex and never
// allocate.
class EchoCancellationStage {
  public:
    // bufferFrames is the largest buffer the callback will pass.
    explicit EchoCancellationStage(std::size_t bufferFrames = 128);

    // Sizes the far-end ring for these latencies (seconds) and the device
    // rate; see EchoReference::Configure.
    bool Configure(double inputLatency, double outputLatency, int sampleRate);

    // Switching on from off zeroes the canceller; switching off freezes it.
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

    // Cancels the echo in place when on and the reference holds a delay's
    // worth and a whole buffer; answers whether the buffer was processed.
    bool ProcessCapture(std::int16_t* input, std::size_t count);
    // Appends the played mix to the reference when on and it fits whole;
    // answers whether it was appended.
    bool AppendPlayed(const std::int16_t* played, std::size_t count);

    const EchoCanceller& Canceller() const { return canceller_; }
    const EchoReference& Reference() const { return reference_; }

  private:
    bool enabled_ = false;
    std::size_t bufferFrames_;
    EchoCanceller canceller_;
    EchoReference reference_;
    std::vector<std::int16_t> farEnd_;
};

}  // namespace CrvMedia
