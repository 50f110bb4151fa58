#pragma once

#include <cstdint>

#include "ringova_engine.h"

// The receiving side of engine events: one operation per client callback,
// in slot order. The dispatcher calls these on the thread that polls, with
// texts and buffers that stay valid only until the operation returns.
class ApplEventHandler {
  public:
    virtual ~ApplEventHandler() = default;

    virtual void UserRegistered(std::int32_t userId, const char* address, std::int32_t a,
                                std::int32_t b) = 0;
    virtual void UserUnregistered(std::int32_t userId) = 0;
    virtual void UserRegistrationFailure(std::int32_t userId, std::int32_t flag,
                                         std::int32_t cause) = 0;
    virtual void IMSubscriberAdd(std::int32_t id, const char* text) = 0;
    virtual void IMSubscriberDel(std::int32_t id) = 0;
    virtual void IMSubsriberFailure(std::int32_t id, const char* text) = 0;
    virtual void IMRegistered(std::int32_t id, const char* text) = 0;
    virtual void IMUnregistered(std::int32_t id) = 0;
    virtual void IMRegistrationFailure(std::int32_t id, const char* text) = 0;
    virtual void IMBuddyStatusChanged(std::int32_t id, std::int32_t status) = 0;
    virtual void IMBuddyReceivedMessage(std::int32_t id, const char* text) = 0;
    virtual void IMUnknownBuddyReceivedMessage(const char* buddy, const char* text) = 0;
    virtual void IMBuddyMessageFailure(std::int32_t id, const char* text) = 0;
    virtual void CallCreate(std::int32_t userId, std::int32_t callId, const char* destination) = 0;
    virtual void CallCreated(std::int32_t userId, std::int32_t callId, const char* remoteParty) = 0;
    virtual void CallAccept(std::int32_t callId, std::int32_t codec, std::int32_t sameCodec) = 0;
    virtual void EarlyMedia(std::int32_t callId, std::int32_t codec) = 0;
    virtual void CallCodecNegotiated(std::int32_t callId, std::int32_t codec) = 0;
    virtual void CallRinging(std::int32_t callId) = 0;
    virtual void CallReject(std::int32_t callId, std::int32_t cause) = 0;
    virtual void CallHold(std::int32_t callId) = 0;
    virtual void CallUnhold(std::int32_t callId) = 0;
    virtual void CallHangup(std::int32_t callId, std::int32_t cause) = 0;
    virtual void CallTransfer(std::int32_t callId, const char* target) = 0;
    virtual void CallTransferSucceeded(std::int32_t callId) = 0;
    virtual void CallTransferFailure(std::int32_t callId, std::int32_t cause) = 0;
    virtual void CallRecvAudio(std::int32_t callId, RingovaAudioBuffer* buffer) = 0;
    virtual void CallSendAudio(std::int32_t callId, RingovaAudioBuffer* buffer) = 0;
    virtual void CallRecvDTMF(std::int32_t callId, std::uint8_t digit) = 0;
    virtual void CallAudioLevels(std::int32_t callId, double input, double output) = 0;
    virtual void CallCodecChanged(std::int32_t callId, std::int32_t codec) = 0;
    virtual void CallFailure(std::int32_t callId, std::int32_t cause) = 0;
    virtual void UnknownCall(std::int32_t callId, const char* first, const char* second) = 0;
    virtual void CallRecvURL(std::int32_t /*callId*/, const char* /*url*/) {}
    virtual void CallRecvText(std::int32_t /*callId*/, const char* /*text*/) {}
    virtual void CallLeftConference(std::int32_t a, std::int32_t b) = 0;
    virtual void AudioDeviceAdded(const char* name, std::int32_t value, std::uint8_t kind) = 0;
    virtual void AudioDeviceRemoved(const char* name) = 0;
    virtual void AudioInputLevelChange(std::uint8_t device, double level) = 0;
    virtual void AudioOutputLevelChange(std::uint8_t device, double level) = 0;
    virtual void AudioMicBoostChanged(std::uint8_t device, std::int32_t boost) = 0;
    virtual void StunNetworkDiscovered(std::int32_t serverId, std::int32_t networkType) = 0;
    virtual void StunPortReady(std::int32_t userId, std::int32_t callId, void* context,
                               std::int32_t value) = 0;
    virtual void DebugLog(const char* text) = 0;
    virtual void GeneralFailure(std::int32_t category, const char* text) = 0;
};
