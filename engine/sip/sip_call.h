#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "call.h"
#include "media/rtp/rtp_port_manager.h"
#include "sdp_description.h"
#include "sdp_negotiation.h"
#include "stun_endpoint.h"

class ApplEventQueue;
class AudioLayer;
class RtpCallMediaStream;

// One SIP call: its INVITE session (reached through the manager's handle
// map on the SIP thread), its local RTP port, the last SDP it sent, what
// negotiation settled, and its media. Lives in the manager's calls registry
// and is used under its own lock (see Call).
//
// The call holds its RTP port from the pool until it is destroyed, whatever
// way it ends, and closes its media before giving the port back.
class SipCall : public Call {
  public:
    static constexpr std::uint8_t kNoPayload = 255;
    static constexpr std::int32_t kDtmfMilliseconds = 250;

    // Where the call's media runs; the manager's, shared by all its calls.
    struct MediaSettings {
        // Null: the media runs on the network without a sound device.
        AudioLayer* audio = nullptr;
        // DTMF received goes there.
        ApplEventQueue* events = nullptr;
        // The address the RTP sockets bind.
        std::string localAddress = "0.0.0.0";
    };

    SipCall(std::int32_t callId, std::int32_t userId, User* user, std::uint16_t rtpPort,
            std::shared_ptr<CrvAudio::RtpPortManager> ports, const MediaSettings& media);
    ~SipCall() override;

    std::uint16_t rtpPort() const { return rtpPort_; }
    // The public pair a STUN server mapped the RTP port to: what the call's
    // SDP announces in place of the local address and port.
    const std::optional<StunEndpoint>& mapped() const { return mapped_; }
    void setMapped(const StunEndpoint& mapped) { mapped_ = mapped; }
    // The media was wanted and could not be opened (its port cannot be
    // bound): the call cannot carry audio and must not go on as if it did.
    bool mediaUnavailable() const { return mediaUnavailable_; }

    // Keeps the SDP this side sent last: negotiation reads its codec list.
    // False when the text does not parse.
    bool SetLocalSdp(const std::string& text);
    const std::string& sdpText() const { return sdpText_; }
    bool sdpReady() const { return sdp_ != nullptr; }

    // Negotiates the peer's SDP against ours; on agreement takes the codec,
    // the four payload types and the peer's RTP address, reopening running
    // media when any of them changed.
    SdpNegotiation::Result ApplyPeerSdp(const std::string& peerText);

    // Queues a digit 0..15 as a telephone event. NotAvailable outside early
    // media and a connected call, or without media; InvalidArgument for a
    // digit out of range.
    Result SendDtmf(std::int32_t digit);

    // While held, the media sends a keep-alive on its ports (see
    // RtpMediaStreamSource::SendKeepAlive); otherwise nothing.
    void KeepMediaAlive();

    std::uint8_t localPayloadType() const { return localPayloadType_; }
    std::uint8_t localEventPayloadType() const { return localEventPayloadType_; }
    std::uint8_t remotePayloadType() const { return remotePayloadType_; }
    std::uint8_t remoteEventPayloadType() const { return remoteEventPayloadType_; }
    const PeerTransportParam& peer() const { return peer_; }

  protected:
    std::unique_ptr<CallMediaStream> openMediaStream(std::int32_t codec) override;

  private:
    std::uint16_t rtpPort_;
    std::optional<StunEndpoint> mapped_;
    std::shared_ptr<CrvAudio::RtpPortManager> ports_;
    bool mediaUnavailable_ = false;
    MediaSettings media_;
    std::string sdpText_;
    std::unique_ptr<SdpDescription> sdp_;
    PeerTransportParam peer_;
    std::uint8_t localPayloadType_ = kNoPayload;
    std::uint8_t localEventPayloadType_ = kNoPayload;
    std::uint8_t remotePayloadType_ = kNoPayload;
    std::uint8_t remoteEventPayloadType_ = kNoPayload;
};
