#include "sip_call.h"

#include "appl_event_queue.h"
#include "appl_events.h"
#include "rtp_call_media_stream.h"
#include "sdp_payloads.h"

SipCall::SipCall(std::int32_t callId, std::int32_t userId, User* user, std::uint16_t rtpPort,
                 std::shared_ptr<CrvAudio::RtpPortManager> ports, const MediaSettings& media)
    : Call(callId, userId, user), rtpPort_(rtpPort), ports_(std::move(ports)), media_(media) {}

SipCall::~SipCall() {
    // The socket must be closed before another call may bind the port.
    ReleaseMedia();
    ports_->Release(rtpPort_);
}

bool SipCall::SetLocalSdp(const std::string& text) {
    auto parsed = SdpDescription::Parse(text);
    if (!parsed) return false;
    sdpText_ = text;
    sdp_ = std::move(parsed);
    return true;
}

SdpNegotiation::Result SipCall::ApplyPeerSdp(const std::string& peerText) {
    SdpNegotiation::Result result;
    auto peer = SdpDescription::Parse(peerText);
    if (!peer || !sdp_) return result;
    result = SdpNegotiation::Negotiate(*sdp_, *peer);
    if (result.outcome != SdpNegotiation::Outcome::Agreed) return result;
    const bool mediaMoves = result.codec != codec() || result.peer.address != peer_.address ||
                            result.peer.port != peer_.port ||
                            result.remotePayloadType != remotePayloadType_ ||
                            result.remoteEventPayloadType != remoteEventPayloadType_;
    setCodec(result.codec);
    peer_ = result.peer;
    const auto local = SdpPayloads::ForCodec(result.codec);
    const auto event = SdpPayloads::ForCodec(SdpPayloads::kTelephoneEvent);
    localPayloadType_ = local ? local->payloadType : kNoPayload;
    localEventPayloadType_ = event ? event->payloadType : kNoPayload;
    remotePayloadType_ = result.remotePayloadType;
    remoteEventPayloadType_ = result.remoteEventPayloadType;
    if (mediaMoves) reopenMediaStream();
    return result;
}

std::unique_ptr<CallMediaStream> SipCall::openMediaStream(std::int32_t codec) {
    CrvMedia::RtpMediaStreamSource::Settings settings;
    settings.codec = static_cast<CrvMedia::CodecId>(codec);
    settings.localAddress = media_.localAddress;
    settings.localPort = rtpPort_;
    settings.remoteAddress = peer_.address;
    settings.remotePort = peer_.port;
    settings.sendPayloadType = localPayloadType_;
    settings.sendEventPayloadType = localEventPayloadType_;
    settings.receivePayloadType = remotePayloadType_;
    settings.receiveEventPayloadType = remoteEventPayloadType_;
    settings.direction = state() == CallState::EarlyMedia ? CrvMedia::MediaStreamSource::kProducer
                                                          : CrvMedia::MediaStreamSource::kBoth;
    if (ApplEventQueue* events = media_.events) {
        settings.dtmfReceived = [events, id = callId()](std::uint8_t eventCode) {
            events->post(ApplEvents::CallRecvDTMF(id, eventCode));
        };
    }
    auto stream = RtpCallMediaStream::Open(settings, media_.audio);
    mediaUnavailable_ = stream == nullptr;
    return stream;
}

Result SipCall::SendDtmf(std::int32_t digit) {
    if (state() != CallState::EarlyMedia && state() != CallState::Connected)
        return Result::NotAvailable;
    auto* stream = static_cast<RtpCallMediaStream*>(mediaStream());
    if (!stream) return Result::NotAvailable;
    return stream->SendDtmf(digit, kDtmfMilliseconds);
}

void SipCall::KeepMediaAlive() {
    if (state() != CallState::OnHold && state() != CallState::Transferring) return;
    if (auto* stream = static_cast<RtpCallMediaStream*>(mediaStream())) stream->SendKeepAlive();
}
