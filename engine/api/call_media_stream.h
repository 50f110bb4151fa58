#pragma once

#include <cstdint>

// The media of one call as the state machine sees it: a stream opened for
// one codec whose directions the call switches. The technologies supply it
// (an RTP or IAX2 media source) through Call::openMediaStream.
class CallMediaStream {
  public:
    virtual ~CallMediaStream() = default;
    virtual std::int32_t codec() const = 0;
    virtual void setDirections(bool send, bool receive) = 0;
};
