#pragma once

#include <cstdint>

#include "sdp_description.h"

// Picks the call's codec from the peer's SDP and our own last SDP. The
// peer's order decides: the first codec of the peer's audio lines that we
// listed (same encoding name without regard to case, same clock rate, and
// for iLBC the same mode) wins; our telephone-event entry is never chosen.
// Pure; callable from any thread.
class SdpNegotiation {
  public:
    enum class Outcome {
        Agreed,          // codec chosen
        NoCommonCodec,   // answered 415
        NoAudioAddress,  // no audio media description or address: answered 484
        // An audio address that is no dotted IPv4 address (the media never
        // resolves names): answered 488.
        UnusableAddress,
    };

    struct Result {
        Outcome outcome = Outcome::NoAudioAddress;
        int codec = 255;                            // codec id, 255 for none
        std::uint8_t remotePayloadType = 255;       // the peer's number for that codec
        std::uint8_t remoteEventPayloadType = 255;  // the peer's telephone-event number
        PeerTransportParam peer;
    };

    static Result Negotiate(const SdpDescription& own, const SdpDescription& peer);

    // SIP status that rejects an SDP with this outcome (0 for Agreed).
    static int RejectStatus(Outcome outcome);
};
