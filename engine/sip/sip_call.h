#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "call.h"
#include "sdp_description.h"
#include "sdp_negotiation.h"

// One SIP call: its INVITE session (reached through the manager's handle
// map on the SIP thread), its local RTP port, the last SDP it sent and what
// negotiation settled. Lives in the manager's calls registry and is used
// under that registry's lock.
class SipCall : public Call {
  public:
    static constexpr std::uint8_t kNoPayload = 255;

    SipCall(std::int32_t callId, std::int32_t userId, User* user, std::uint16_t rtpPort)
        : Call(callId, userId, user), rtpPort_(rtpPort) {}

    std::uint16_t rtpPort() const { return rtpPort_; }

    // Keeps the SDP this side sent last: negotiation reads its codec list.
    // False when the text does not parse.
    bool SetLocalSdp(const std::string& text);
    const std::string& sdpText() const { return sdpText_; }
    bool sdpReady() const { return sdp_ != nullptr; }

    // Negotiates the peer's SDP against ours; on agreement takes the codec,
    // the four payload types and the peer's RTP address.
    SdpNegotiation::Result ApplyPeerSdp(const std::string& peerText);

    std::uint8_t localPayloadType() const { return localPayloadType_; }
    std::uint8_t localEventPayloadType() const { return localEventPayloadType_; }
    std::uint8_t remotePayloadType() const { return remotePayloadType_; }
    std::uint8_t remoteEventPayloadType() const { return remoteEventPayloadType_; }
    const PeerTransportParam& peer() const { return peer_; }

  private:
    std::uint16_t rtpPort_;
    std::string sdpText_;
    std::unique_ptr<SdpDescription> sdp_;
    PeerTransportParam peer_;
    std::uint8_t localPayloadType_ = kNoPayload;
    std::uint8_t localEventPayloadType_ = kNoPayload;
    std::uint8_t remotePayloadType_ = kNoPayload;
    std::uint8_t remoteEventPayloadType_ = kNoPayload;
};
