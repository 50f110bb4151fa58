#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "conference.h"
#include "conference_service.h"

class ApplEventQueue;
class AudioLayer;
class CallManager;

// The engine's conferences by id. A call is offered to the SIP manager first
// and then to the IAX manager, as the call exports route it, so a conference
// takes calls of both technologies alike.
//
// The map's lock guards the map alone; every operation runs on the
// conference outside it. Client thread.
class ConferenceManager final : public ConferenceService {
  public:
    // Any manager may be null (not part of this engine); audio may be null
    // (no sound device); levels receives each running conference's levels.
    ConferenceManager(CallManager* sip, CallManager* iax, AudioLayer* audio,
                      std::shared_ptr<ApplEventQueue> levels);
    // Destroys every conference as destroy() does.
    ~ConferenceManager() override;

    std::int32_t create() override;
    Result destroy(std::int32_t conferenceId) override;
    Result start(std::int32_t conferenceId) override;
    Result stop(std::int32_t conferenceId) override;
    Result hold(std::int32_t conferenceId) override;
    Result unhold(std::int32_t conferenceId) override;
    Result join(std::int32_t conferenceId, std::int32_t callId) override;
    Result leave(std::int32_t conferenceId, std::int32_t callId) override;
    Result setMuted(std::int32_t conferenceId, std::int32_t callId, bool muted) override;
    std::optional<bool> isCallIn(std::int32_t conferenceId, std::int32_t callId) override;
    std::optional<std::int32_t> numberOfCalls(std::int32_t conferenceId) override;
    Result changeDevice(std::int32_t conferenceId, bool input, std::int32_t index) override;

  private:
    std::shared_ptr<Conference> find(std::int32_t conferenceId) const;
    // Runs op with the conference, or answers NotAvailable for an unknown id.
    template <typename Op>
    Result with(std::int32_t conferenceId, Op&& op) const;
    // Offers the call to each manager in turn while the answer is
    // NotAvailable.
    template <typename Op>
    Result onCall(Op&& op) const;

    CallManager* const sip_;
    CallManager* const iax_;
    AudioLayer* const audio_;
    const std::shared_ptr<ApplEventQueue> levels_;
    mutable std::mutex mutex_;
    std::map<std::int32_t, std::shared_ptr<Conference>> conferences_;
};
