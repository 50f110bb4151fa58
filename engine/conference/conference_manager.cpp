#include "conference_manager.h"

#include <utility>
#include <vector>

#include "object_id_counter.h"

ConferenceManager::ConferenceManager(CallManager* sip, CallManager* iax, AudioLayer* audio,
                                     std::shared_ptr<ApplEventQueue> levels)
    : sip_(sip), iax_(iax), audio_(audio), levels_(std::move(levels)) {}

ConferenceManager::~ConferenceManager() {
    std::map<std::int32_t, std::shared_ptr<Conference>> conferences;
    {
        const std::lock_guard lock(mutex_);
        conferences.swap(conferences_);
    }
    for (auto& [id, conference] : conferences) conference->ReleaseCalls();
}

std::int32_t ConferenceManager::create() {
    const std::int32_t id = NextObjectId().take();
    auto conference = std::make_shared<Conference>(id, audio_, levels_);
    const std::lock_guard lock(mutex_);
    conferences_.emplace(id, std::move(conference));
    return id;
}

Result ConferenceManager::destroy(std::int32_t conferenceId) {
    std::shared_ptr<Conference> conference;
    {
        const std::lock_guard lock(mutex_);
        const auto it = conferences_.find(conferenceId);
        if (it == conferences_.end()) return Result::NotAvailable;
        conference = std::move(it->second);
        conferences_.erase(it);
    }
    conference->ReleaseCalls();
    return Result::Ok;
}

Result ConferenceManager::start(std::int32_t conferenceId) {
    return with(conferenceId, [](Conference& conference) { return conference.Start(); });
}

Result ConferenceManager::stop(std::int32_t conferenceId) {
    return with(conferenceId, [](Conference& conference) { return conference.Stop(); });
}

Result ConferenceManager::hold(std::int32_t conferenceId) {
    return with(conferenceId, [](Conference& conference) { return conference.Hold(); });
}

Result ConferenceManager::unhold(std::int32_t conferenceId) {
    return with(conferenceId, [](Conference& conference) { return conference.Unhold(); });
}

Result ConferenceManager::join(std::int32_t conferenceId, std::int32_t callId) {
    return with(conferenceId, [&](Conference& conference) {
        return onCall([&](CallManager& manager) { return conference.Join(manager, callId); });
    });
}

Result ConferenceManager::leave(std::int32_t conferenceId, std::int32_t callId) {
    return with(conferenceId, [&](Conference& conference) {
        return onCall([&](CallManager& manager) { return conference.Leave(manager, callId); });
    });
}

Result ConferenceManager::setMuted(std::int32_t conferenceId, std::int32_t callId, bool muted) {
    return with(conferenceId,
                [&](Conference& conference) { return conference.SetMuted(callId, muted); });
}

std::optional<bool> ConferenceManager::isCallIn(std::int32_t conferenceId, std::int32_t callId) {
    const std::shared_ptr<Conference> conference = find(conferenceId);
    return conference ? std::optional(conference->HasCall(callId)) : std::nullopt;
}

std::optional<std::int32_t> ConferenceManager::numberOfCalls(std::int32_t conferenceId) {
    const std::shared_ptr<Conference> conference = find(conferenceId);
    return conference ? std::optional(conference->CallCount()) : std::nullopt;
}

Result ConferenceManager::changeDevice(std::int32_t conferenceId, bool input, std::int32_t index) {
    return with(conferenceId, [&](Conference& conference) {
        return input ? conference.SetInputDevice(index) : conference.SetOutputDevice(index);
    });
}

std::shared_ptr<Conference> ConferenceManager::find(std::int32_t conferenceId) const {
    const std::lock_guard lock(mutex_);
    const auto it = conferences_.find(conferenceId);
    return it == conferences_.end() ? nullptr : it->second;
}

template <typename Op>
Result ConferenceManager::with(std::int32_t conferenceId, Op&& op) const {
    const std::shared_ptr<Conference> conference = find(conferenceId);
    return conference ? op(*conference) : Result::NotAvailable;
}

template <typename Op>
Result ConferenceManager::onCall(Op&& op) const {
    Result answer = Result::NotAvailable;
    for (CallManager* manager : {sip_, iax_}) {
        if (manager == nullptr) continue;
        answer = op(*manager);
        if (answer != Result::NotAvailable) break;
    }
    return answer;
}
