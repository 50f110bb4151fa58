#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "appl_event.h"
#include "appl_event_handler.h"

// Records the call ids of CallRinging events and runs an optional reaction
// inside the callback, as a client handler would.
class RingingRecorder : public ApplEventHandler {
  public:
    std::vector<int32_t> rung;
    std::function<void(int32_t)> reaction;

    void CallRinging(int32_t callId) override {
        rung.push_back(callId);
        if (reaction) {
            reaction(callId);
        }
    }

    void UserRegistered(int32_t, const char*, int32_t, int32_t) override {}
    void UserUnregistered(int32_t) override {}
    void UserRegistrationFailure(int32_t, int32_t, int32_t) override {}
    void IMSubscriberAdd(int32_t, const char*) override {}
    void IMSubscriberDel(int32_t) override {}
    void IMSubsriberFailure(int32_t, const char*) override {}
    void IMRegistered(int32_t, const char*) override {}
    void IMUnregistered(int32_t) override {}
    void IMRegistrationFailure(int32_t, const char*) override {}
    void IMBuddyStatusChanged(int32_t, int32_t) override {}
    void IMBuddyReceivedMessage(int32_t, const char*) override {}
    void IMUnknownBuddyReceivedMessage(const char*, const char*) override {}
    void IMBuddyMessageFailure(int32_t, const char*) override {}
    void CallCreate(int32_t, int32_t, const char*) override {}
    void CallCreated(int32_t, int32_t, const char*) override {}
    void CallAccept(int32_t, int32_t, int32_t) override {}
    void EarlyMedia(int32_t, int32_t) override {}
    void CallCodecNegotiated(int32_t, int32_t) override {}
    void CallReject(int32_t, int32_t) override {}
    void CallHold(int32_t) override {}
    void CallUnhold(int32_t) override {}
    void CallHangup(int32_t, int32_t) override {}
    void CallTransfer(int32_t, const char*) override {}
    void CallTransferSucceeded(int32_t) override {}
    void CallTransferFailure(int32_t, int32_t) override {}
    void CallRecvAudio(int32_t, RingovaAudioBuffer*) override {}
    void CallSendAudio(int32_t, RingovaAudioBuffer*) override {}
    void CallRecvDTMF(int32_t, uint8_t) override {}
    void CallAudioLevels(int32_t, double, double) override {}
    void CallCodecChanged(int32_t, int32_t) override {}
    void CallFailure(int32_t, int32_t) override {}
    void UnknownCall(int32_t, const char*, const char*) override {}
    void CallLeftConference(int32_t, int32_t) override {}
    void AudioDeviceAdded(const char*, int32_t, uint8_t) override {}
    void AudioDeviceRemoved(const char*) override {}
    void AudioInputLevelChange(uint8_t, double) override {}
    void AudioOutputLevelChange(uint8_t, double) override {}
    void AudioMicBoostChanged(uint8_t, int32_t) override {}
    void StunNetworkDiscovered(int32_t, int32_t) override {}
    void StunPortReady(int32_t, int32_t, void*, int32_t) override {}
    void DebugLog(const char*) override {}
    void GeneralFailure(int32_t, const char*) override {}
};

inline std::unique_ptr<ApplEvent> ringing(int32_t callId) {
    auto event = std::make_unique<ApplEvent>(EventKind::CallRinging);
    event->setNumber(0, callId);
    return event;
}
