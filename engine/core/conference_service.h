#pragma once

#include <cstdint>
#include <optional>

#include "media/result.h"

// The conference manager as the engine's lifecycle holds it: made over the
// signalling managers at start-up, destroyed before them at shut-down (which
// returns the calls still in a conference to ordinary calls). The conference
// exports reach it on the client thread; every operation on an id it does
// not hold answers NotAvailable (or none).
class ConferenceService {
  public:
    virtual ~ConferenceService() = default;

    // The new conference's id.
    virtual std::int32_t create() = 0;
    virtual Result destroy(std::int32_t conferenceId) = 0;
    // The local user joins on start and leaves on stop; NotAvailable when running (or
    // held) already, or not running (or held), as the operation requires.
    virtual Result start(std::int32_t conferenceId) = 0;
    virtual Result stop(std::int32_t conferenceId) = 0;
    // Puts every call of the conference on hold and stops the mixing, or
    // the reverse; NotAvailable when held already, or not held.
    virtual Result hold(std::int32_t conferenceId) = 0;
    virtual Result unhold(std::int32_t conferenceId) = 0;
    // NotAvailable for a call no manager holds, one in no state to talk, one in a
    // conference already, or a conference that is full.
    virtual Result join(std::int32_t conferenceId, std::int32_t callId) = 0;
    virtual Result leave(std::int32_t conferenceId, std::int32_t callId) = 0;
    // NotAvailable when the call is not in the conference.
    virtual Result setMuted(std::int32_t conferenceId, std::int32_t callId, bool muted) = 0;
    // None for an unknown conference.
    virtual std::optional<bool> isCallIn(std::int32_t conferenceId, std::int32_t callId) = 0;
    virtual std::optional<std::int32_t> numberOfCalls(std::int32_t conferenceId) = 0;
    // The local user's input or output device, as an index into the sound
    // layer's device list; NotAvailable for an index not in it. A running
    // conference moves the sound layer to it at once.
    virtual Result changeDevice(std::int32_t conferenceId, bool input, std::int32_t index) = 0;
};
