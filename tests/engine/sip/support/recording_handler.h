#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "appl_event_handler.h"

// An event handler that keeps what it is given: the operation's name, its
// integer arguments and its texts (copied, since the engine frees them when
// the operation returns). Used on the polling thread only.
class RecordingHandler final : public ApplEventHandler {
  public:
    struct Record {
        std::string operation;
        std::vector<std::int64_t> numbers;
        std::vector<std::string> texts;
    };

    const std::vector<Record>& records() const { return records_; }

    void UserRegistered(std::int32_t userId, const char* address, std::int32_t a,
                        std::int32_t b) override {
        Add("UserRegistered",
            {static_cast<std::int64_t>(userId), static_cast<std::int64_t>(a),
             static_cast<std::int64_t>(b)},
            {Text(address)});
    }
    void UserUnregistered(std::int32_t userId) override {
        Add("UserUnregistered", {static_cast<std::int64_t>(userId)}, {});
    }
    void UserRegistrationFailure(std::int32_t userId, std::int32_t flag,
                                 std::int32_t cause) override {
        Add("UserRegistrationFailure",
            {static_cast<std::int64_t>(userId), static_cast<std::int64_t>(flag),
             static_cast<std::int64_t>(cause)},
            {});
    }
    void IMSubscriberAdd(std::int32_t id, const char* text) override {
        Add("IMSubscriberAdd", {static_cast<std::int64_t>(id)}, {Text(text)});
    }
    void IMSubscriberDel(std::int32_t id) override {
        Add("IMSubscriberDel", {static_cast<std::int64_t>(id)}, {});
    }
    void IMSubsriberFailure(std::int32_t id, const char* text) override {
        Add("IMSubsriberFailure", {static_cast<std::int64_t>(id)}, {Text(text)});
    }
    void IMRegistered(std::int32_t id, const char* text) override {
        Add("IMRegistered", {static_cast<std::int64_t>(id)}, {Text(text)});
    }
    void IMUnregistered(std::int32_t id) override {
        Add("IMUnregistered", {static_cast<std::int64_t>(id)}, {});
    }
    void IMRegistrationFailure(std::int32_t id, const char* text) override {
        Add("IMRegistrationFailure", {static_cast<std::int64_t>(id)}, {Text(text)});
    }
    void IMBuddyStatusChanged(std::int32_t id, std::int32_t status) override {
        Add("IMBuddyStatusChanged",
            {static_cast<std::int64_t>(id), static_cast<std::int64_t>(status)}, {});
    }
    void IMBuddyReceivedMessage(std::int32_t id, const char* text) override {
        Add("IMBuddyReceivedMessage", {static_cast<std::int64_t>(id)}, {Text(text)});
    }
    void IMUnknownBuddyReceivedMessage(const char* buddy, const char* text) override {
        Add("IMUnknownBuddyReceivedMessage", {}, {Text(buddy), Text(text)});
    }
    void IMBuddyMessageFailure(std::int32_t id, const char* text) override {
        Add("IMBuddyMessageFailure", {static_cast<std::int64_t>(id)}, {Text(text)});
    }
    void CallCreate(std::int32_t userId, std::int32_t callId, const char* destination) override {
        Add("CallCreate", {static_cast<std::int64_t>(userId), static_cast<std::int64_t>(callId)},
            {Text(destination)});
    }
    void CallCreated(std::int32_t userId, std::int32_t callId, const char* remoteParty) override {
        Add("CallCreated", {static_cast<std::int64_t>(userId), static_cast<std::int64_t>(callId)},
            {Text(remoteParty)});
    }
    void CallAccept(std::int32_t callId, std::int32_t codec, std::int32_t sameCodec) override {
        Add("CallAccept",
            {static_cast<std::int64_t>(callId), static_cast<std::int64_t>(codec),
             static_cast<std::int64_t>(sameCodec)},
            {});
    }
    void EarlyMedia(std::int32_t callId, std::int32_t codec) override {
        Add("EarlyMedia", {static_cast<std::int64_t>(callId), static_cast<std::int64_t>(codec)},
            {});
    }
    void CallCodecNegotiated(std::int32_t callId, std::int32_t codec) override {
        Add("CallCodecNegotiated",
            {static_cast<std::int64_t>(callId), static_cast<std::int64_t>(codec)}, {});
    }
    void CallRinging(std::int32_t callId) override {
        Add("CallRinging", {static_cast<std::int64_t>(callId)}, {});
    }
    void CallReject(std::int32_t callId, std::int32_t cause) override {
        Add("CallReject", {static_cast<std::int64_t>(callId), static_cast<std::int64_t>(cause)},
            {});
    }
    void CallHold(std::int32_t callId) override {
        Add("CallHold", {static_cast<std::int64_t>(callId)}, {});
    }
    void CallUnhold(std::int32_t callId) override {
        Add("CallUnhold", {static_cast<std::int64_t>(callId)}, {});
    }
    void CallHangup(std::int32_t callId, std::int32_t cause) override {
        Add("CallHangup", {static_cast<std::int64_t>(callId), static_cast<std::int64_t>(cause)},
            {});
    }
    void CallTransfer(std::int32_t callId, const char* target) override {
        Add("CallTransfer", {static_cast<std::int64_t>(callId)}, {Text(target)});
    }
    void CallTransferSucceeded(std::int32_t callId) override {
        Add("CallTransferSucceeded", {static_cast<std::int64_t>(callId)}, {});
    }
    void CallTransferFailure(std::int32_t callId, std::int32_t cause) override {
        Add("CallTransferFailure",
            {static_cast<std::int64_t>(callId), static_cast<std::int64_t>(cause)}, {});
    }
    void CallRecvAudio(std::int32_t callId, RingovaAudioBuffer* buffer) override {
        (void)buffer;
        Add("CallRecvAudio", {static_cast<std::int64_t>(callId)}, {});
    }
    void CallSendAudio(std::int32_t callId, RingovaAudioBuffer* buffer) override {
        (void)buffer;
        Add("CallSendAudio", {static_cast<std::int64_t>(callId)}, {});
    }
    void CallRecvDTMF(std::int32_t callId, std::uint8_t digit) override {
        Add("CallRecvDTMF", {static_cast<std::int64_t>(callId), static_cast<std::int64_t>(digit)},
            {});
    }
    void CallAudioLevels(std::int32_t callId, double input, double output) override {
        (void)input;
        (void)output;
        Add("CallAudioLevels", {static_cast<std::int64_t>(callId)}, {});
    }
    void CallCodecChanged(std::int32_t callId, std::int32_t codec) override {
        Add("CallCodecChanged",
            {static_cast<std::int64_t>(callId), static_cast<std::int64_t>(codec)}, {});
    }
    void CallFailure(std::int32_t callId, std::int32_t cause) override {
        Add("CallFailure", {static_cast<std::int64_t>(callId), static_cast<std::int64_t>(cause)},
            {});
    }
    void UnknownCall(std::int32_t callId, const char* first, const char* second) override {
        Add("UnknownCall", {static_cast<std::int64_t>(callId)}, {Text(first), Text(second)});
    }
    void CallRecvURL(std::int32_t callId, const char* url) override {
        Add("CallRecvURL", {static_cast<std::int64_t>(callId)}, {Text(url)});
    }
    void CallRecvText(std::int32_t callId, const char* text) override {
        Add("CallRecvText", {static_cast<std::int64_t>(callId)}, {Text(text)});
    }
    void CallLeftConference(std::int32_t a, std::int32_t b) override {
        Add("CallLeftConference", {static_cast<std::int64_t>(a), static_cast<std::int64_t>(b)}, {});
    }
    void AudioDeviceAdded(const char* name, std::int32_t value, std::uint8_t kind) override {
        Add("AudioDeviceAdded", {static_cast<std::int64_t>(value), static_cast<std::int64_t>(kind)},
            {Text(name)});
    }
    void AudioDeviceRemoved(const char* name) override {
        Add("AudioDeviceRemoved", {}, {Text(name)});
    }
    void AudioInputLevelChange(std::uint8_t device, double level) override {
        (void)level;
        Add("AudioInputLevelChange", {static_cast<std::int64_t>(device)}, {});
    }
    void AudioOutputLevelChange(std::uint8_t device, double level) override {
        (void)level;
        Add("AudioOutputLevelChange", {static_cast<std::int64_t>(device)}, {});
    }
    void AudioMicBoostChanged(std::uint8_t device, std::int32_t boost) override {
        Add("AudioMicBoostChanged",
            {static_cast<std::int64_t>(device), static_cast<std::int64_t>(boost)}, {});
    }
    void StunNetworkDiscovered(std::int32_t serverId, std::int32_t networkType) override {
        Add("StunNetworkDiscovered",
            {static_cast<std::int64_t>(serverId), static_cast<std::int64_t>(networkType)}, {});
    }
    void StunPortReady(std::int32_t userId, std::int32_t callId, void* context,
                       std::int32_t value) override {
        Add("StunPortReady",
            {static_cast<std::int64_t>(userId), static_cast<std::int64_t>(callId),
             static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(context)),
             static_cast<std::int64_t>(value)},
            {});
    }
    void DebugLog(const char* text) override { Add("DebugLog", {}, {Text(text)}); }
    void GeneralFailure(std::int32_t category, const char* text) override {
        Add("GeneralFailure", {static_cast<std::int64_t>(category)}, {Text(text)});
    }

  private:
    static std::string Text(const char* text) { return text ? text : ""; }
    void Add(const char* operation, std::vector<std::int64_t> numbers,
             std::vector<std::string> texts) {
        records_.push_back({operation, std::move(numbers), std::move(texts)});
    }

    std::vector<Record> records_;
};
