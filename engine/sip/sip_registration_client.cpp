#include "sip_registration_client.h"

#include <sofia-sip/nua_tag.h>
#include <sofia-sip/sip_tag.h>

#include <optional>
#include <string>

#include "appl_events.h"
#include "engine_log.h"
#include "sip_cause_table.h"

Result SipRegistrationClient::Register(std::int32_t userId) {
    std::optional<SipUser::Profile> profile;
    const Result answer = context_.users.with(userId, [&profile](SipUser& user) {
        if (user.registrationState() == User::Registered) return Result::NotAvailable;
        profile = user.BuildProfile();
        return profile ? Result::Ok : Result::InvalidArgument;
    });
    if (answer != Result::Ok) return answer;
    nat_.AddPublicContact(userId, *profile);
    stack_.Post([this, userId, profile = *profile](nua_t* nua) { Start(nua, userId, profile); });
    return Result::Ok;
}

Result SipRegistrationClient::Unregister(std::int32_t userId) {
    const Result answer = context_.users.with(userId, [](SipUser& user) {
        return user.registrationState() == User::Registered ? Result::Ok : Result::NotAvailable;
    });
    if (answer == Result::Ok) Release(userId, true, false);
    return answer;
}

void SipRegistrationClient::Release(std::int32_t userId, bool registered, bool remove) {
    if (registered) {
        stack_.Post([this, userId, remove](nua_t*) { End(userId, remove); });
    } else if (remove) {
        stack_.Post([this, userId](nua_t*) { Drop(userId); });
    }
}

void SipRegistrationClient::Start(nua_t* nua, std::int32_t userId,
                                  const SipUser::Profile& profile) {
    nua_handle_t*& handle = usageOfUser_[userId];
    if (!handle) {
        handle = nua_handle(nua, nullptr, SIPTAG_FROM_STR(profile.from.c_str()),
                            SIPTAG_TO_STR(profile.from.c_str()), TAG_END());
        if (!handle) {
            usageOfUser_.erase(userId);
            EngineLog::Write("sip: no handle for the registration of user %d\n", userId);
            return;
        }
        // Every request of this usage, refreshes and un-REGISTER included, goes
        // to the outbound proxy whatever its request URI says.
        nua_set_hparams(handle, NUTAG_PROXY(profile.outboundProxy.c_str()), TAG_END());
        usages_[handle].userId = userId;
    }
    Usage& usage = usages_[handle];
    usage.challenge.Renew(profile.credential);
    const std::string expires = std::to_string(SipUser::kRegistrationSeconds);
    nua_register(handle, SIPTAG_EXPIRES_STR(expires.c_str()), SIPTAG_ALLOW_EVENTS_STR("presence"),
                 TAG_IF(!profile.contact.empty(), SIPTAG_CONTACT_STR(profile.contact.c_str())),
                 TAG_IF(profile.contact.empty(), NUTAG_M_USERNAME(profile.contactUser.c_str())),
                 TAG_END());
}

void SipRegistrationClient::End(std::int32_t userId, bool remove) {
    const auto it = usageOfUser_.find(userId);
    if (it == usageOfUser_.end()) return;
    Usage& usage = usages_[it->second];
    usage.removeWhenDone = remove;
    usage.challenge.Restart();
    nua_unregister(it->second, TAG_END());
}

void SipRegistrationClient::Drop(std::int32_t userId) {
    const auto it = usageOfUser_.find(userId);
    if (it == usageOfUser_.end()) return;
    Forget(it->second, userId);
}

void SipRegistrationClient::Forget(nua_handle_t* handle, std::int32_t userId) {
    nua_handle_destroy(handle);
    usages_.erase(handle);
    usageOfUser_.erase(userId);
}

void SipRegistrationClient::SetState(std::int32_t userId, User::RegistrationState state,
                                     std::unique_ptr<ApplEvent> report) {
    const bool known = context_.users.with(userId, [state](SipUser& user) {
        user.setRegistrationState(state);
        return Result::Ok;
    }) == Result::Ok;
    if (known) context_.Post(std::move(report));
}

void SipRegistrationClient::OnResponse(nua_event_t event, int status, nua_handle_t* handle,
                                       sip_t const* sip) {
    const auto it = usages_.find(handle);
    if (it == usages_.end() || status < 200) return;
    Usage& usage = it->second;
    if (usage.challenge.Answer(handle, status)) return;
    const std::int32_t userId = usage.userId;

    if (event == nua_r_unregister) {
        const bool remove = usage.removeWhenDone;
        SetState(userId, User::NotRegistered, ApplEvents::UserUnregistered(userId));
        if (remove) Forget(handle, userId);
        return;
    }
    if (status < 300) {
        const std::string address =
            sip && sip->sip_from ? SipUser::AddressOfRecord(*sip->sip_from->a_url) : std::string();
        SetState(userId, User::Registered, ApplEvents::UserRegistered(userId, address));
        return;
    }
    // A failed usage is over (after a refused challenge the stack would keep
    // waiting for credentials); the next RegisterUser starts a new one.
    Forget(handle, userId);
    SetState(userId, User::Failed,
             ApplEvents::UserRegistrationFailure(userId, SipCauseTable::CauseFor(status)));
}
