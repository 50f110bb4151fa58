// Conferences: every operation through the engine's conference manager.

#include <cstdint>
#include <optional>

#include "conference_service.h"
#include "engine_state.h"
#include "export_guard.h"
#include "production_engine_factory.h"
#include "ringova_engine.h"

namespace {

// Runs body on the conference manager; `stopped` while the engine has none.
template <typename Body>
int32_t WithConferences(Result stopped, Body&& body) noexcept {
    return GuardedExport(Result::NotAvailable, [&]() -> int32_t {
        EngineState& engine = ProcessEngine();
        ConferenceService* conferences =
            engine.initialised() ? engine.conferenceManager() : nullptr;
        return conferences != nullptr ? CValue(body(*conferences)) : CValue(stopped);
    });
}

// The answer of a query, NotAvailable for an unknown conference.
template <typename Data>
int32_t Answer(const std::optional<Data>& data) {
    return data ? static_cast<int32_t>(*data) : CValue(Result::NotAvailable);
}

}  // namespace

extern "C" {

int32_t CreateConference(void) noexcept {
    return WithConferences(Result::InvalidArgument,
                           [](ConferenceService& conferences) { return conferences.create(); });
}

int32_t DestroyConference(int32_t conferenceId) noexcept {
    return WithConferences(Result::NotAvailable, [&](ConferenceService& conferences) {
        return conferences.destroy(conferenceId);
    });
}

int32_t StartConference(int32_t conferenceId) noexcept {
    return WithConferences(Result::NotAvailable, [&](ConferenceService& conferences) {
        return conferences.start(conferenceId);
    });
}

int32_t StopConference(int32_t conferenceId) noexcept {
    return WithConferences(Result::NotAvailable, [&](ConferenceService& conferences) {
        return conferences.stop(conferenceId);
    });
}

int32_t HoldConference(int32_t conferenceId) noexcept {
    return WithConferences(Result::NotAvailable, [&](ConferenceService& conferences) {
        return conferences.hold(conferenceId);
    });
}

int32_t UnholdConference(int32_t conferenceId) noexcept {
    return WithConferences(Result::NotAvailable, [&](ConferenceService& conferences) {
        return conferences.unhold(conferenceId);
    });
}

int32_t JoinCallToConference(int32_t conferenceId, int32_t callId) noexcept {
    return WithConferences(Result::NotAvailable, [&](ConferenceService& conferences) {
        return conferences.join(conferenceId, callId);
    });
}

int32_t LeaveCallFromConference(int32_t conferenceId, int32_t callId) noexcept {
    return WithConferences(Result::NotAvailable, [&](ConferenceService& conferences) {
        return conferences.leave(conferenceId, callId);
    });
}

int32_t MuteConferenceParticipant(int32_t conferenceId, int32_t callId) noexcept {
    return WithConferences(Result::NotAvailable, [&](ConferenceService& conferences) {
        return conferences.setMuted(conferenceId, callId, true);
    });
}

int32_t UnmuteConferenceParticipant(int32_t conferenceId, int32_t callId) noexcept {
    return WithConferences(Result::NotAvailable, [&](ConferenceService& conferences) {
        return conferences.setMuted(conferenceId, callId, false);
    });
}

int32_t ChangeConferenceOutputDevice(int32_t conferenceId, int32_t index) noexcept {
    return WithConferences(Result::NotAvailable, [&](ConferenceService& conferences) {
        return conferences.changeDevice(conferenceId, false, index);
    });
}

int32_t ChangeConferenceInputDevice(int32_t conferenceId, int32_t index) noexcept {
    return WithConferences(Result::NotAvailable, [&](ConferenceService& conferences) {
        return conferences.changeDevice(conferenceId, true, index);
    });
}

int32_t IsCallInConference(int32_t conferenceId, int32_t callId) noexcept {
    return WithConferences(Result::InvalidArgument, [&](ConferenceService& conferences) {
        return Answer(conferences.isCallIn(conferenceId, callId));
    });
}

int32_t GetNumberOfCallsInConference(int32_t conferenceId) noexcept {
    return WithConferences(Result::NotAvailable, [&](ConferenceService& conferences) {
        return Answer(conferences.numberOfCalls(conferenceId));
    });
}

}  // extern "C"
