// Exports whose layers are not part of this build yet: conferences. Each
// answers what it answers while the engine is stopped. When a layer lands,
// its exports move out of this file into one that reaches the layer through
// EngineState.

#include "ringova_engine.h"

namespace {

constexpr int32_t kInvalid = RINGOVA_INVALID_ARGUMENT;
constexpr int32_t kUnavailable = RINGOVA_NOT_AVAILABLE;

}  // namespace

extern "C" {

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
