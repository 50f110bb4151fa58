#include "application_handlers.h"

#include "callback_table.h"

ApplicationHandlers& ApplicationHandlers::process() {
    static ApplicationHandlers handlers(CallbackTable::process());
    return handlers;
}

template <typename Callback, typename... Args>
void ApplicationHandlers::invoke(std::size_t entry, Args... args) const {
    if (const Callback callback = table_.get<Callback>(entry)) {
        callback(args...);
    }
}

void ApplicationHandlers::UserRegistered(std::int32_t userId, const char* address, std::int32_t a,
                                         std::int32_t b) {
    invoke<RingovaUserRegisteredCbk>(0, userId, address, a, b);
}
void ApplicationHandlers::UserUnregistered(std::int32_t userId) {
    invoke<RingovaUserUnregisteredCbk>(1, userId);
}
void ApplicationHandlers::UserRegistrationFailure(std::int32_t userId, std::int32_t flag,
                                                  std::int32_t cause) {
    invoke<RingovaUserRegistrationFailureCbk>(2, userId, flag, cause);
}
void ApplicationHandlers::IMSubscriberAdd(std::int32_t id, const char* text) {
    invoke<RingovaIMSubscriberAddCbk>(3, id, text);
}
void ApplicationHandlers::IMSubscriberDel(std::int32_t id) {
    invoke<RingovaIMSubscriberDelCbk>(4, id);
}
void ApplicationHandlers::IMSubsriberFailure(std::int32_t id, const char* text) {
    invoke<RingovaIMSubsriberFailureCbk>(5, id, text);
}
void ApplicationHandlers::IMRegistered(std::int32_t id, const char* text) {
    invoke<RingovaIMRegisteredCbk>(6, id, text);
}
void ApplicationHandlers::IMUnregistered(std::int32_t id) {
    invoke<RingovaIMUnregisteredCbk>(7, id);
}
void ApplicationHandlers::IMRegistrationFailure(std::int32_t id, const char* text) {
    invoke<RingovaIMRegistrationFailureCbk>(8, id, text);
}
void ApplicationHandlers::IMBuddyStatusChanged(std::int32_t id, std::int32_t status) {
    invoke<RingovaIMBuddyStatusChangedCbk>(9, id, status);
}
void ApplicationHandlers::IMBuddyReceivedMessage(std::int32_t id, const char* text) {
    invoke<RingovaIMBuddyReceivedMessageCbk>(10, id, text);
}
void ApplicationHandlers::IMUnknownBuddyReceivedMessage(const char* buddy, const char* text) {
    invoke<RingovaIMUnknownBuddyReceivedMessageCbk>(11, buddy, text);
}
void ApplicationHandlers::IMBuddyMessageFailure(std::int32_t id, const char* text) {
    invoke<RingovaIMBuddyMessageFailureCbk>(12, id, text);
}
void ApplicationHandlers::CallCreate(std::int32_t userId, std::int32_t callId,
                                     const char* destination) {
    invoke<RingovaCallCreateCbk>(13, userId, callId, destination);
}
void ApplicationHandlers::CallCreated(std::int32_t userId, std::int32_t callId,
                                      const char* remoteParty) {
    invoke<RingovaCallCreatedCbk>(14, userId, callId, remoteParty);
}
void ApplicationHandlers::CallAccept(std::int32_t callId, std::int32_t codec,
                                     std::int32_t sameCodec) {
    invoke<RingovaCallAcceptCbk>(15, callId, codec, sameCodec);
}
void ApplicationHandlers::EarlyMedia(std::int32_t callId, std::int32_t codec) {
    invoke<RingovaEarlyMediaCbk>(16, callId, codec);
}
void ApplicationHandlers::CallCodecNegotiated(std::int32_t callId, std::int32_t codec) {
    invoke<RingovaCallCodecNegotiatedCbk>(17, callId, codec);
}
void ApplicationHandlers::CallRinging(std::int32_t callId) {
    invoke<RingovaCallRingingCbk>(18, callId);
}
void ApplicationHandlers::CallReject(std::int32_t callId, std::int32_t cause) {
    invoke<RingovaCallRejectCbk>(19, callId, cause);
}
void ApplicationHandlers::CallHold(std::int32_t callId) {
    invoke<RingovaCallHoldCbk>(20, callId);
}
void ApplicationHandlers::CallUnhold(std::int32_t callId) {
    invoke<RingovaCallUnholdCbk>(21, callId);
}
void ApplicationHandlers::CallHangup(std::int32_t callId, std::int32_t cause) {
    invoke<RingovaCallHangupCbk>(22, callId, cause);
}
void ApplicationHandlers::CallTransfer(std::int32_t callId, const char* target) {
    invoke<RingovaCallTransferCbk>(23, callId, target);
}
void ApplicationHandlers::CallTransferSucceeded(std::int32_t callId) {
    invoke<RingovaCallTransferSucceededCbk>(24, callId);
}
void ApplicationHandlers::CallTransferFailure(std::int32_t callId, std::int32_t cause) {
    invoke<RingovaCallTransferFailureCbk>(25, callId, cause);
}
void ApplicationHandlers::CallRecvAudio(std::int32_t callId, RingovaAudioBuffer* buffer) {
    invoke<RingovaCallRecvAudioCbk>(26, callId, buffer);
}
void ApplicationHandlers::CallSendAudio(std::int32_t callId, RingovaAudioBuffer* buffer) {
    invoke<RingovaCallSendAudioCbk>(27, callId, buffer);
}
void ApplicationHandlers::CallRecvDTMF(std::int32_t callId, std::uint8_t digit) {
    invoke<RingovaCallRecvDTMFCbk>(28, callId, digit);
}
// The level slots read the level entries at the end of the table.
void ApplicationHandlers::CallAudioLevels(std::int32_t callId, double input, double output) {
    invoke<RingovaCallAudioLevelsCbk>(41, callId, input, output);
}
void ApplicationHandlers::CallCodecChanged(std::int32_t callId, std::int32_t codec) {
    invoke<RingovaCallCodecChangedCbk>(29, callId, codec);
}
void ApplicationHandlers::CallFailure(std::int32_t callId, std::int32_t cause) {
    invoke<RingovaCallFailureCbk>(30, callId, cause);
}
void ApplicationHandlers::UnknownCall(std::int32_t callId, const char* first, const char* second) {
    invoke<RingovaUnknownCallCbk>(31, callId, first, second);
}
void ApplicationHandlers::CallRecvURL(std::int32_t callId, const char* url) {
    invoke<RingovaCallRecvURLCbk>(32, callId, url);
}
void ApplicationHandlers::CallRecvText(std::int32_t callId, const char* text) {
    invoke<RingovaCallRecvTextCbk>(33, callId, text);
}
void ApplicationHandlers::CallLeftConference(std::int32_t a, std::int32_t b) {
    invoke<RingovaCallLeftConferenceCbk>(34, a, b);
}
void ApplicationHandlers::AudioDeviceAdded(const char* name, std::int32_t value,
                                           std::uint8_t kind) {
    invoke<RingovaAudioDeviceAddedCbk>(35, name, value, kind);
}
void ApplicationHandlers::AudioDeviceRemoved(const char* name) {
    invoke<RingovaAudioDeviceRemovedCbk>(36, name);
}
void ApplicationHandlers::AudioInputLevelChange(std::uint8_t device, double level) {
    invoke<RingovaAudioInputLevelChangeCbk>(42, device, level);
}
void ApplicationHandlers::AudioOutputLevelChange(std::uint8_t device, double level) {
    invoke<RingovaAudioOutputLevelChangeCbk>(43, device, level);
}
void ApplicationHandlers::AudioMicBoostChanged(std::uint8_t device, std::int32_t boost) {
    invoke<RingovaAudioMicBoostChangedCbk>(44, device, boost);
}
void ApplicationHandlers::StunNetworkDiscovered(std::int32_t serverId, std::int32_t networkType) {
    invoke<RingovaStunNetworkDiscoveredCbk>(37, serverId, networkType);
}
void ApplicationHandlers::StunPortReady(std::int32_t userId, std::int32_t callId, void* context,
                                        std::int32_t value) {
    invoke<RingovaStunPortReadyCbk>(38, userId, callId, context, value);
}
void ApplicationHandlers::DebugLog(const char* text) {
    invoke<RingovaDebugLogCbk>(39, text);
}
void ApplicationHandlers::GeneralFailure(std::int32_t category, const char* text) {
    invoke<RingovaGeneralFailureCbk>(40, category, text);
}
