#include "sdp_negotiation.h"

#include <arpa/inet.h>
#include <strings.h>

#include "sdp_payloads.h"

namespace {

bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

SdpNegotiation::Result SdpNegotiation::Negotiate(const SdpDescription& own,
                                                 const SdpDescription& peer) {
    Result result;
    auto transport = peer.AudioTransport();
    if (!transport) return result;
    if (in_addr parsed{}; inet_pton(AF_INET, transport->address.c_str(), &parsed) != 1) {
        result.outcome = Outcome::UnusableAddress;
        return result;
    }
    result.peer = *transport;

    const auto peerCodecs = peer.AudioCodecs();
    const auto ownCodecs = own.AudioCodecs();
    for (const auto& theirs : peerCodecs) {
        if (SameName(theirs.encodingName, "telephone-event") && theirs.clockRate == 8000 &&
            result.remoteEventPayloadType == 255) {
            result.remoteEventPayloadType = theirs.payloadType;
        }
    }

    for (const auto& theirs : peerCodecs) {
        for (const auto& ours : ownCodecs) {
            if (SameName(ours.encodingName, "telephone-event")) continue;
            if (!SameName(ours.encodingName, theirs.encodingName) ||
                ours.clockRate != theirs.clockRate) {
                continue;
            }
            // A name the table lacks lets the search go on. Both sides must
            // name the same entry: an iLBC mode we did not list is never
            // chosen, as the two modes cannot talk to each other.
            const int codec = SdpPayloads::CodecFor(theirs.encodingName, theirs.parameters);
            if (codec == SdpPayloads::kNoCodec ||
                codec != SdpPayloads::CodecFor(ours.encodingName, ours.parameters)) {
                continue;
            }
            result.outcome = Outcome::Agreed;
            result.codec = codec;
            result.remotePayloadType = theirs.payloadType;
            return result;
        }
    }
    result.outcome = Outcome::NoCommonCodec;
    return result;
}

int SdpNegotiation::RejectStatus(Outcome outcome) {
    switch (outcome) {
        case Outcome::Agreed:
            return 0;
        case Outcome::NoCommonCodec:
            return 415;
        case Outcome::NoAudioAddress:
            return 484;
        case Outcome::UnusableAddress:
            return 488;
    }
    return 484;
}
