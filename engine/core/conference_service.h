#pragma once

#include <cstdint>

// The conference manager as the engine's lifecycle holds it: made over the
// signalling managers at start-up, destroyed before them at shut-down (which
// returns the calls still in a conference to ordinary calls). The conference
// exports reach it on the client thread; every operation on an id it does
// not hold answers -2.
class ConferenceService {
  public:
    virtual ~ConferenceService() = default;

    // The new conference's id, or -1.
    virtual std::int32_t create() = 0;
    virtual int destroy(std::int32_t conferenceId) = 0;
    // The local user joins on start and leaves on stop; -2 when running (or
    // held) already, or not running (or held), as the operation requires.
    virtual int start(std::int32_t conferenceId) = 0;
    virtual int stop(std::int32_t conferenceId) = 0;
    // Puts every call of the conference on hold and stops the mixing, or
    // the reverse; -2 when held already, or not held.
    virtual int hold(std::int32_t conferenceId) = 0;
    virtual int unhold(std::int32_t conferenceId) = 0;
    // -2 for a call no manager holds, one in no state to talk, one in a
    // conference already, or a conference that is full.
    virtual int join(std::int32_t conferenceId, std::int32_t callId) = 0;
    virtual int leave(std::int32_t conferenceId, std::int32_t callId) = 0;
    // -2 when the call is not in the conference.
    virtual int setMuted(std::int32_t conferenceId, std::int32_t callId, bool muted) = 0;
    // 1 or 0, or -2 for an unknown conference.
    virtual int isCallIn(std::int32_t conferenceId, std::int32_t callId) = 0;
    virtual int numberOfCalls(std::int32_t conferenceId) = 0;
    // The local user's input or output device, as an index into the sound
    // layer's device list; -2 for an index not in it. A running conference
    // moves the sound layer to it at once.
    virtual int changeDevice(std::int32_t conferenceId, bool input, std::int32_t index) = 0;
};
