// Exports whose layers are not part of this build yet: the STUN client and
// conferences. Each answers what it
// answers while the engine is stopped. When a layer lands, its exports move
// out of this file into one that reaches the layer through EngineState.

#include "ringova_engine.h"

namespace {

constexpr int32_t kInvalid = RINGOVA_INVALID_ARGUMENT;
constexpr int32_t kUnavailable = RINGOVA_NOT_AVAILABLE;
constexpr int32_t kUnknown255 = 255;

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
