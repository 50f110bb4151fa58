#pragma once

#include <QString>
#include <cstdint>

// The receiver of the engine's events, one virtual per registered callback. Every handler
// runs on the UI thread inside PollEvents and may be re-entered when a handler runs a
// nested event loop. Texts are copies; the engine's buffers are gone once the handler
// returns. The defaults do nothing, which is what the handlers the client ignores do.
class TEngineEventSink {
  public:
    virtual ~TEngineEventSink() = default;

    virtual void OnUserRegistered(int /*userId*/, const QString& /*text*/, int /*newMessages*/,
                                  int /*oldMessages*/) {}
    virtual void OnUserUnregistered(int /*userId*/) {}
    virtual void OnUserRegistrationFailure(int /*userId*/, int /*registering*/, int /*cause*/) {}
    virtual void OnEarlyMedia(int /*callId*/) {}
    virtual void OnCallCodecNegotiated(int /*callId*/, int /*codec*/) {}
    virtual void OnCallRinging(int /*callId*/) {}
    virtual void OnCallReject(int /*callId*/, int /*cause*/) {}
    virtual void OnCallHold(int /*callId*/) {}
    virtual void OnCallUnhold(int /*callId*/) {}
    virtual void OnCallHangup(int /*callId*/, int /*cause*/) {}
    virtual void OnCallTransfer(int /*callId*/, const QString& /*target*/) {}
    virtual void OnCallTransferSucceeded(int /*callId*/) {}
    virtual void OnCallTransferFailure(int /*callId*/, int /*cause*/) {}
    virtual void OnCallRecvAudio(int /*callId*/) {}
    virtual void OnCallSendAudio(int /*callId*/) {}
    virtual void OnCallRecvDTMF(int /*callId*/, int /*digit*/) {}
    virtual void OnCallCodecChanged(int /*callId*/, int /*codec*/) {}
    virtual void OnCallFailure(int /*callId*/, int /*cause*/) {}
    virtual void OnUnknownCall(int /*callId*/, const QString& /*number*/) {}
    virtual void OnCallRecvURL(int /*callId*/, const QString& /*url*/) {}
    virtual void OnCallRecvText(int /*callId*/, const QString& /*text*/) {}
    virtual void OnCallCreate(int /*userId*/, int /*callId*/, const QString& /*number*/) {}
    virtual void OnCallCreated(int /*userId*/, int /*callId*/, const QString& /*number*/) {}
    virtual void OnCallAccept(int /*callId*/, int /*codec*/, int /*sameCodec*/) {}
    virtual void OnCallAudioLevels(int /*callId*/, double /*input*/, double /*output*/) {}
    virtual void OnCallLeftConference(int /*conferenceId*/, int /*callId*/) {}
    virtual void OnStunNetworkDiscovered(int /*serverId*/, int /*type*/) {}
    virtual void OnStunPortReady(int /*userId*/, int /*callId*/, void* /*context*/) {}
    virtual void OnDebugLog(const QString& /*text*/) {}
};
