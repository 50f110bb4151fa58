#include "conference_manager.h"

#include <utility>
#include <vector>

#include "object_id_counter.h"

namespace {

constexpr int kNotAvailable = -2;

}  // namespace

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

int ConferenceManager::destroy(std::int32_t conferenceId) {
    std::shared_ptr<Conference> conference;
    {
        const std::lock_guard lock(mutex_);
        const auto it = conferences_.find(conferenceId);
        if (it == conferences_.end()) return kNotAvailable;
        conference = std::move(it->second);
        conferences_.erase(it);
    }
    conference->ReleaseCalls();
    return 0;
}

int ConferenceManager::start(std::int32_t conferenceId) {
    return with(conferenceId, [](Conference& conference) { return conference.Start(); });
}

int ConferenceManager::stop(std::int32_t conferenceId) {
    return with(conferenceId, [](Conference& conference) { return conference.Stop(); });
}

int ConferenceManager::hold(std::int32_t conferenceId) {
    return with(conferenceId, [](Conference& conference) { return conference.Hold(); });
}

int ConferenceManager::unhold(std::int32_t conferenceId) {
    return with(conferenceId, [](Conference& conference) { return conference.Unhold(); });
}

int ConferenceManager::join(std::int32_t conferenceId, std::int32_t callId) {
    return with(conferenceId, [&](Conference& conference) {
        return onCall([&](CallManager& manager) { return conference.Join(manager, callId); });
    });
}

int ConferenceManager::leave(std::int32_t conferenceId, std::int32_t callId) {
    return with(conferenceId, [&](Conference& conference) {
        return onCall([&](CallManager& manager) { return conference.Leave(manager, callId); });
    });
}

int ConferenceManager::setMuted(std::int32_t conferenceId, std::int32_t callId, bool muted) {
    return with(conferenceId,
                [&](Conference& conference) { return conference.SetMuted(callId, muted); });
}

int ConferenceManager::isCallIn(std::int32_t conferenceId, std::int32_t callId) {
    return with(conferenceId,
                [&](Conference& conference) { return conference.HasCall(callId) ? 1 : 0; });
}

int ConferenceManager::numberOfCalls(std::int32_t conferenceId) {
    return with(conferenceId, [](Conference& conference) { return conference.CallCount(); });
}

int ConferenceManager::changeDevice(std::int32_t conferenceId, bool input, std::int32_t index) {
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
int ConferenceManager::with(std::int32_t conferenceId, Op&& op) const {
    const std::shared_ptr<Conference> conference = find(conferenceId);
    return conference ? op(*conference) : kNotAvailable;
}

template <typename Op>
int ConferenceManager::onCall(Op&& op) const {
    int answer = kNotAvailable;
    for (CallManager* manager : {sip_, iax_}) {
        if (manager == nullptr) continue;
        answer = op(*manager);
        if (answer != kNotAvailable) break;
    }
    return answer;
}
