#include "sip_call.h"

#include "sdp_payloads.h"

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
    setCodec(result.codec);
    peer_ = result.peer;
    const auto local = SdpPayloads::ForCodec(result.codec);
    const auto event = SdpPayloads::ForCodec(SdpPayloads::kTelephoneEvent);
    localPayloadType_ = local ? local->payloadType : kNoPayload;
    localEventPayloadType_ = event ? event->payloadType : kNoPayload;
    remotePayloadType_ = result.remotePayloadType;
    remoteEventPayloadType_ = result.remoteEventPayloadType;
    return result;
}
