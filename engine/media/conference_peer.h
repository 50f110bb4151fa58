#pragma once

#include <array>
#include <cstdint>

#include "media/media_stream_source.h"

namespace CrvMedia {

// One participant of a conference: the media source it takes part through
// (a call's media, or the local user's device endpoint) and the two buffers
// the mixer works on. A source at twice or four times the conference rate
// (wide-band calls) is averaged down when collected and repeated up when
// delivered; any other rate is taken sample for sample.
//
// Threads: every member runs under the conference's lock (the mixing thread
// for a step, the owner to join, leave, mute or swap the source). The source
// must stay alive until it is swapped out or the peer goes. No allocation.
class ConferencePeer {
  public:
    // Room for 10 ms at 32000 Hz.
    static constexpr int32_t kBufferSamples = 320;
    // The call id of the local user's peer.
    static constexpr int32_t kNoCall = -1;

    // source may be null: the peer then neither speaks nor hears.
    ConferencePeer(MediaStreamSource* source, int32_t callId);
    virtual ~ConferencePeer() = default;
    ConferencePeer(const ConferencePeer&) = delete;
    ConferencePeer& operator=(const ConferencePeer&) = delete;

    // Zeroes the input and, unless muted, fills it with `samples` samples at
    // `rate` taken out of the source (what the source lacks stays silent).
    virtual void Collect(int32_t samples, uint16_t rate);
    // Unless muted, hands the first `samples` samples of the output (at
    // `rate`) to the source; the output is cleared either way.
    virtual void Deliver(int32_t samples, uint16_t rate);

    int16_t* Input() { return input_.data(); }
    int16_t* Output() { return output_.data(); }
    bool Muted() const { return muted_; }
    void SetMuted(bool muted) { muted_ = muted; }
    MediaStreamSource* Source() const { return source_; }
    void SetSource(MediaStreamSource* source) { source_ = source; }
    int32_t CallId() const { return callId_; }

  private:
    // How many source samples stand for one conference sample: 1, 2 or 4.
    int32_t RatioTo(int32_t samples, uint16_t rate) const;

    MediaStreamSource* source_;
    int32_t callId_;
    bool muted_ = false;
    std::array<int16_t, kBufferSamples> input_{};
    std::array<int16_t, kBufferSamples> output_{};
};

}  // namespace CrvMedia
