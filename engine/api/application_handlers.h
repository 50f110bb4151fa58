#pragma once

#include <cstddef>
#include <cstdint>

#include "appl_event_handler.h"

class CallbackTable;

// Forwards each handler operation to the client function registered in its
// callback-table entry, arguments unchanged; an empty entry makes the
// operation do nothing. Most slots read the entry of the same number; the
// level and STUN slots read theirs from further down the table (see the
// entry numbers in application_handlers.cpp).
//
// The process-wide object is what GetCurrentApplicationHandler answers.
// Its operations run on the polling thread.
class ApplicationHandlers final : public ApplEventHandler {
  public:
    explicit ApplicationHandlers(const CallbackTable& table) : table_(table) {}

    static ApplicationHandlers& process();

    void UserRegistered(std::int32_t userId, const char* address, std::int32_t a,
                        std::int32_t b) override;
    void UserUnregistered(std::int32_t userId) override;
    void UserRegistrationFailure(std::int32_t userId, std::int32_t flag,
                                 std::int32_t cause) override;
    void IMSubscriberAdd(std::int32_t id, const char* text) override;
    void IMSubscriberDel(std::int32_t id) override;
    void IMSubsriberFailure(std::int32_t id, const char* text) override;
    void IMRegistered(std::int32_t id, const char* text) override;
    void IMUnregistered(std::int32_t id) override;
    void IMRegistrationFailure(std::int32_t id, const char* text) override;
    void IMBuddyStatusChanged(std::int32_t id, std::int32_t status) override;
    void IMBuddyReceivedMessage(std::int32_t id, const char* text) override;
    void IMUnknownBuddyReceivedMessage(const char* buddy, const char* text) override;
    void IMBuddyMessageFailure(std::int32_t id, const char* text) override;
    void CallCreate(std::int32_t userId, std::int32_t callId, const char* destination) override;
    void CallCreated(std::int32_t userId, std::int32_t callId, const char* remoteParty) override;
    void CallAccept(std::int32_t callId, std::int32_t codec, std::int32_t sameCodec) override;
    void EarlyMedia(std::int32_t callId, std::int32_t codec) override;
    void CallCodecNegotiated(std::int32_t callId, std::int32_t codec) override;
    void CallRinging(std::int32_t callId) override;
    void CallReject(std::int32_t callId, std::int32_t cause) override;
    void CallHold(std::int32_t callId) override;
    void CallUnhold(std::int32_t callId) override;
    void CallHangup(std::int32_t callId, std::int32_t cause) override;
    void CallTransfer(std::int32_t callId, const char* target) override;
    void CallTransferSucceeded(std::int32_t callId) override;
    void CallTransferFailure(std::int32_t callId, std::int32_t cause) override;
    void CallRecvAudio(std::int32_t callId, RingovaAudioBuffer* buffer) override;
    void CallSendAudio(std::int32_t callId, RingovaAudioBuffer* buffer) override;
    void CallRecvDTMF(std::int32_t callId, std::uint8_t digit) override;
    void CallAudioLevels(std::int32_t callId, double input, double output) override;
    void CallCodecChanged(std::int32_t callId, std::int32_t codec) override;
    void CallFailure(std::int32_t callId, std::int32_t cause) override;
    void UnknownCall(std::int32_t callId, const char* first, const char* second) override;
    void CallRecvURL(std::int32_t callId, const char* url) override;
    void CallRecvText(std::int32_t callId, const char* text) override;
    void CallLeftConference(std::int32_t a, std::int32_t b) override;
    void AudioDeviceAdded(const char* name, std::int32_t value, std::uint8_t kind) override;
    void AudioDeviceRemoved(const char* name) override;
    void AudioInputLevelChange(std::uint8_t device, double level) override;
    void AudioOutputLevelChange(std::uint8_t device, double level) override;
    void AudioMicBoostChanged(std::uint8_t device, std::int32_t boost) override;
    void StunNetworkDiscovered(std::int32_t serverId, std::int32_t networkType) override;
    void StunPortReady(std::int32_t userId, std::int32_t callId, void* context,
                       std::int32_t value) override;
    void DebugLog(const char* text) override;
    void GeneralFailure(std::int32_t category, const char* text) override;

  private:
    template <typename Callback, typename... Args>
    void invoke(std::size_t entry, Args... args) const;

    const CallbackTable& table_;
};
