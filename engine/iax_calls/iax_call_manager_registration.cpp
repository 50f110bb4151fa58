#include "appl_events.h"
#include "engine_log.h"
#include "iax_call_manager.h"

Result IaxCallManager::SendRegistration(IaxUser& user) {
    const IaxUser::Clock::time_point now = IaxUser::Clock::now();
    const Iax::Status answer = WithLayer([&] {
        iax_session* session = iax_session_new();
        if (session == nullptr) return Iax::Status::kNoSession;
        // A refresh replaces the request before it, and its retransmissions.
        if (user.registration() != nullptr) iax2_destroy_session(user.registration());
        user.setRegistration(nullptr, now);
        const Iax::Status sent =
            iax_register(session, user.host().c_str(), user.userName().c_str(),
                         user.password().c_str(), static_cast<int>(user.refresh().count()));
        if (sent != Iax::Status::kOk) {
            iax2_destroy_session(session);
            return sent;
        }
        user.setRegistration(session, now);
        return Iax::Status::kOk;
    });
    if (answer != Iax::Status::kOk) {
        EngineLog::Write("iax: registration of user %d not sent (%d)\n", user.id(),
                         static_cast<int>(answer));
        user.setRegistrationState(User::NotRegistered);
        return Result::NotAvailable;
    }
    user.setRegistrationState(User::Registered);
    return Result::Ok;
}

void IaxCallManager::SendRelease(IaxUser& user) {
    const Iax::Status answer = WithLayer([&] {
        if (user.registration() != nullptr) iax2_destroy_session(user.registration());
        user.setRegistration(nullptr, IaxUser::Clock::now());
        iax_session* session = iax_session_new();
        if (session == nullptr) return Iax::Status::kNoSession;
        const Iax::Status sent = iax_unregister(
            session, user.host().c_str(), user.userName().c_str(), user.password().c_str(), "");
        if (sent != Iax::Status::kOk) {
            iax2_destroy_session(session);
            return sent;
        }
        const std::lock_guard lock(sessionsMutex_);
        releases_[session] = user.id();
        return Iax::Status::kOk;
    });
    if (answer != Iax::Status::kOk) {
        EngineLog::Write("iax: release of user %d not sent (%d)\n", user.id(),
                         static_cast<int>(answer));
    }
    user.setRegistrationState(User::NotRegistered);
}

void IaxCallManager::RefreshRegistrations() {
    const IaxUser::Clock::time_point now = IaxUser::Clock::now();
    for (const std::int32_t id : users_.ids()) {
        users_.with(id, [this, now](IaxUser& user) {
            if (user.RefreshDue(now)) SendRegistration(user);
            return Result::Ok;
        });
    }
}

std::optional<std::int32_t> IaxCallManager::RegisteringUser(iax_session* session) {
    std::optional<std::int32_t> found;
    users_.anyOf([&](const IaxUser& user) {
        if (user.registration() != session) return false;
        found = user.id();
        return true;
    });
    return found;
}

bool IaxCallManager::FinishRelease(iax_session* session) {
    std::int32_t userId = 0;
    {
        const std::lock_guard lock(sessionsMutex_);
        const auto it = releases_.find(session);
        if (it == releases_.end()) return false;
        userId = it->second;
        releases_.erase(it);
    }
    DestroySession(session);
    Post(ApplEvents::UserUnregistered(userId));
    return true;
}

void IaxCallManager::OnRegAck(const iax_event& event) {
    if (FinishRelease(event.session)) return;
    const std::optional<std::int32_t> id = RegisteringUser(event.session);
    if (!id) return;
    std::string address;
    const bool registered = users_.with(*id, [&](IaxUser& user) {
        if (user.registration() != event.session) return Result::NotAvailable;
        if (user.registrationState() != User::Registered) return Result::NotAvailable;
        // The registrar's grant, not our wish, sets when to refresh.
        if (const auto granted = event.ies.Number(Iax::kIeRefresh); granted > 0) {
            user.setRefresh(std::chrono::seconds(granted));
        }
        user.setRegistration(event.session, IaxUser::Clock::now());
        address = user.userName() + "@" + user.host();
        return Result::Ok;
    }) == Result::Ok;
    Post(registered ? ApplEvents::UserRegistered(*id, address) : ApplEvents::UserUnregistered(*id));
}

void IaxCallManager::OnRegReject(const iax_event& event) {
    if (FinishRelease(event.session)) return;
    FailRegistration(event.session,
                     static_cast<std::int32_t>(event.ies.Number(Iax::kIeCauseCode, kCallRejected)));
}

bool IaxCallManager::FailRegistration(iax_session* session, std::int32_t cause) {
    const std::optional<std::int32_t> id = RegisteringUser(session);
    if (!id) return false;
    users_.with(*id, [&](IaxUser& user) {
        DestroySession(session);
        user.setRegistration(nullptr, IaxUser::Clock::now());
        user.setRegistrationState(User::Failed);
        return Result::Ok;
    });
    Post(ApplEvents::UserRegistrationFailure(*id, cause));
    return true;
}
