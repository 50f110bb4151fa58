// Exports whose layers are not part of this build yet: the STUN client, the
// sound devices and levels, sounds, and conferences. Each answers what it
// answers while the engine is stopped. When a layer lands, its exports move
// out of this file into one that reaches the layer through EngineState.

#include "ringova_engine.h"

namespace {

constexpr int32_t kInvalid = RINGOVA_INVALID_ARGUMENT;
constexpr int32_t kUnavailable = RINGOVA_NOT_AVAILABLE;
constexpr int32_t kUnknown255 = 255;
constexpr double kNoLevel = -1.0;

}  // namespace

extern "C" {

// STUN client.
int32_t AddStunServer(int32_t*) noexcept {
    return kUnavailable;
}
int32_t RemoveStunServer(int32_t) noexcept {
    return kUnavailable;
}
int32_t AssignStunServer(int32_t, int32_t) noexcept {
    return kUnavailable;
}
int32_t SetDefaultStunServer(int32_t) noexcept {
    return kUnavailable;
}
int32_t SetStunServer(int32_t, const char*) noexcept {
    return kUnavailable;
}
int32_t SetStunPort(int32_t, int32_t) noexcept {
    return kUnavailable;
}
int32_t SetStunRefreshPeriod(int32_t, int32_t) noexcept {
    return kUnavailable;
}
int32_t StartStunResolve(int32_t) noexcept {
    return kUnavailable;
}
int32_t StopStunResolve(int32_t) noexcept {
    return kUnavailable;
}
const char* GetStunServer(int32_t) noexcept {
    return nullptr;
}
int32_t GetStunPort(int32_t) noexcept {
    return 0;
}
int32_t GetStunResolvedAddress(int32_t) noexcept {
    return -1;
}
int32_t GetStunResolvedPort(int32_t) noexcept {
    return 0;
}
int32_t GetStunNetworkType(int32_t) noexcept {
    return kUnknown255;
}
int32_t IsStunEnabled(int32_t) noexcept {
    return -1;
}
int32_t IsStunResolved(int32_t) noexcept {
    return -1;
}
int32_t PrepareStunPort(int32_t, void*) noexcept {
    return kUnavailable;
}

// Sound devices, volumes and switches.
int32_t GetNumberOfAudioDevices(void) noexcept {
    return kUnknown255;
}
int32_t GetDefaultInputDevice(void) noexcept {
    return kUnknown255;
}
int32_t GetDefaultOutputDevice(void) noexcept {
    return kUnknown255;
}
const RingovaAudioDeviceInfo* GetAudioDeviceInfo(int32_t) noexcept {
    return nullptr;
}
int32_t SetCurrentInputDevice(int32_t) noexcept {
    return kUnavailable;
}
int32_t SetCurrentOutputDevice(int32_t) noexcept {
    return kUnavailable;
}
int32_t SetCurrentRingDevice(int32_t) noexcept {
    return kUnavailable;
}
int32_t SetAudioInputLevel(double) noexcept {
    return kUnavailable;
}
int32_t SetAudioOutputLevel(double) noexcept {
    return kUnavailable;
}
double GetAudioInputLevel(void) noexcept {
    return kNoLevel;
}
double GetAudioOutputLevel(void) noexcept {
    return kNoLevel;
}
int32_t SetAudioDeltaLevel(double) noexcept {
    return kUnavailable;
}
double GetAudioDeltaLevel(void) noexcept {
    return kNoLevel;
}
int32_t SetMicBoost(int32_t) noexcept {
    return kUnavailable;
}
int32_t GetMicBoost(void) noexcept {
    return -1;
}
int32_t CVL_MuteInput(int32_t, int32_t) noexcept {
    return kUnavailable;
}
int32_t CVL_MuteOutput(int32_t, int32_t) noexcept {
    return kUnavailable;
}
int32_t UseEchoCancellation(int32_t) noexcept {
    return kUnavailable;
}
int32_t UseAudioCompensator(int32_t) noexcept {
    return kUnavailable;
}

// Sounds.
int32_t AddSound(const void*, int32_t, int32_t, int32_t, int32_t, int32_t) noexcept {
    return kInvalid;
}
int32_t StartSound(int32_t, int32_t) noexcept {
    return kUnavailable;
}
int32_t StopSound(int32_t, int32_t) noexcept {
    return kUnavailable;
}
int32_t RemoveSound(int32_t) noexcept {
    return kUnavailable;
}

// Conferences.
int32_t CreateConference(void) noexcept {
    return kInvalid;
}
int32_t DestroyConference(int32_t) noexcept {
    return kUnavailable;
}
int32_t StartConference(int32_t) noexcept {
    return kUnavailable;
}
int32_t StopConference(int32_t) noexcept {
    return kUnavailable;
}
int32_t HoldConference(int32_t) noexcept {
    return kUnavailable;
}
int32_t UnholdConference(int32_t) noexcept {
    return kUnavailable;
}
int32_t JoinCallToConference(int32_t, int32_t) noexcept {
    return kUnavailable;
}
int32_t LeaveCallFromConference(int32_t, int32_t) noexcept {
    return kUnavailable;
}
int32_t MuteConferenceParticipant(int32_t, int32_t) noexcept {
    return kUnavailable;
}
int32_t UnmuteConferenceParticipant(int32_t, int32_t) noexcept {
    return kUnavailable;
}
int32_t ChangeConferenceOutputDevice(int32_t, int32_t) noexcept {
    return kUnavailable;
}
int32_t ChangeConferenceInputDevice(int32_t, int32_t) noexcept {
    return kUnavailable;
}
int32_t IsCallInConference(int32_t, int32_t) noexcept {
    return kInvalid;
}
int32_t GetNumberOfCallsInConference(int32_t) noexcept {
    return kUnavailable;
}

}  // extern "C"
