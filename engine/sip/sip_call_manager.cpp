#include "sip_call_manager.h"

#include <sofia-sip/nua_tag.h>
#include <sofia-sip/sip_status.h>
#include <sofia-sip/sip_tag.h>

#include "appl_events.h"
#include "engine_log.h"
#include "object_id_counter.h"
#include "sip_cause_table.h"
#include "sofia_log_redirect.h"

namespace {

SipCall::MediaSettings MediaOf(const SipCallManager::Settings& settings, ApplEventQueue& events) {
    SipCall::MediaSettings media;
    media.audio = settings.audio;
    media.events = &events;
    media.localAddress = settings.bindAddress;
    return media;
}

}  // namespace

SipCallManager::SipCallManager(ApplEventHandler& handler, const Settings& settings)
    : eventQueue_(std::make_shared<ApplEventQueue>(handler)),
      factory_(MediaOf(settings, *eventQueue_)),
      keepAlive_(calls_, settings.mediaKeepAlive),
      sipPort_(settings.requestedPort) {
    SofiaLogRedirect::Attach();
    const SipStack::StartResult started = stack_.Start(settings);
    if (started.started) {
        sipPort_ = started.port;
        nat_.Attach(stack_.DuplicateSocket());
        running_ = true;
        return;
    }
    EngineLog::Write("sip: %s\n", started.description.c_str());
    Post(ApplEvents::GeneralFailure(static_cast<std::int32_t>(started.category),
                                    started.description));
}

SipCallManager::~SipCallManager() {
    if (running_) {
        for (std::int32_t id : calls_.ids()) callHangup(id);
        for (std::int32_t id : users_.ids()) {
            auto user = users_.extract(id);
            if (user)
                registration_.Release(id, user->registrationState() == User::Registered, true);
        }
    }
    // Stopping lets queued commands run and the stack end its transactions
    // (the un-REGISTERs above among them) before the thread ends.
    stack_.Stop();
    SofiaLogRedirect::Detach();
    sessions_.Clear();
}

std::optional<std::int32_t> SipCallManager::addUser(const UserParameters& parameters) {
    if (!running_) return std::nullopt;
    const std::int32_t id = NextObjectId().take();
    SipUser user(id);
    user.setUserName(parameters.userName);
    user.setPassword(parameters.password);
    user.setHost(parameters.host);
    user.setDomain(parameters.context);
    user.setCallerId(parameters.callerId);
    users_.insert(id, std::move(user));
    return id;
}

Result SipCallManager::removeUser(std::int32_t userId) {
    if (!running_) return Result::NotAvailable;
    if (calls_.anyOf([userId](const Call& call) { return call.userId() == userId; })) {
        return Result::NotAvailable;
    }
    auto user = users_.extract(userId);
    if (!user) return Result::NotAvailable;
    nat_.ForgetUser(userId);
    registration_.Release(userId, user->registrationState() == User::Registered, true);
    return Result::Ok;
}

Result SipCallManager::registerUser(std::int32_t userId) {
    return running_ ? registration_.Register(userId) : Result::NotAvailable;
}

Result SipCallManager::unregisterUser(std::int32_t userId) {
    return running_ ? registration_.Unregister(userId) : Result::NotAvailable;
}

Result SipCallManager::addUserCodec(std::int32_t userId, std::int32_t codec) {
    return OnUser(userId, [codec](SipUser& user) { user.addCodec(codec); });
}

Result SipCallManager::clearUserCodecList(std::int32_t userId) {
    return OnUser(userId, [](SipUser& user) { user.clearCodecs(); });
}

Result SipCallManager::setUserEchoCancellation(std::int32_t userId, bool enabled) {
    return OnUser(userId, [enabled](SipUser& user) { user.setEchoCancellation(enabled ? 1 : 0); });
}

Result SipCallManager::callCreate(std::int32_t userId, const char* destination,
                                  std::int32_t* callId) {
    if (!running_ || !destination || !*destination) return Result::NotAvailable;
    if (!callId) return Result::InvalidArgument;
    SipOutgoingInvite::Invitation invitation;
    if (const Result answer = outgoing_.Prepare(userId, destination, invitation);
        answer != Result::Ok) {
        return answer;
    }
    const std::int32_t id = invitation.callId;
    *callId = id;
    // Posted before the INVITE leaves: whatever the SIP thread reports of
    // the call must reach the client after the call itself.
    Post(ApplEvents::CallCreate(id, userId, destination));
    const std::string target =
        "sip:" + SipUser::EscapedUserPart(destination) + "@" + invitation.host;
    stack_.Post([this, id, invitation, target](nua_t* nua) {
        outgoing_.Start(nua, id, invitation.profile, target, invitation.sdp);
    });
    return Result::Ok;
}

Result SipCallManager::callHangup(std::int32_t callId) {
    if (!running_) return Result::NotAvailable;
    const auto call = calls_.extract(callId);
    if (!call) return Result::NotAvailable;
    nat_.ForgetCall(callId);
    bool established = false;
    Result answer = Result::Ok;
    {
        const std::lock_guard lock((*call)->mutex());
        const CallState state = (*call)->state();
        established = state == CallState::Connected || state == CallState::OnHold ||
                      state == CallState::Transferring;
        answer = (*call)->Hangup();
    }
    stack_.Post([this, callId, established](nua_t*) { sessionEnd_.End(callId, established); });
    Post(ApplEvents::CallHangup(callId, SipCauseTable::kNormalClearing));
    return answer;
}

Result SipCallManager::callRinging(std::int32_t callId) {
    if (!running_) return Result::NotAvailable;
    const Result answer = calls_.with(callId, [](SipCall& call) { return call.Ringing(); });
    if (answer != Result::Ok) return answer;
    stack_.Post([this, callId](nua_t*) { incoming_.Respond(callId, 180, "Ringing", ""); });
    return Result::Ok;
}

Result SipCallManager::callAccept(std::int32_t callId) {
    if (!running_) return Result::NotAvailable;
    const SipIncomingInvite::Acceptance accepted = incoming_.Accept(callId);
    if (accepted.status != 0) {
        stack_.Post([this, callId, accepted](nua_t*) {
            incoming_.Respond(callId, accepted.status, sip_status_phrase(accepted.status),
                              accepted.sdp);
        });
    }
    if (accepted.status == 200) Post(ApplEvents::CallAccept(callId, false));
    return accepted.answer;
}

Result SipCallManager::callReject(std::int32_t callId) {
    if (!running_) return Result::NotAvailable;
    const Result answer = calls_.with(callId, [](SipCall& call) { return call.Reject(); });
    if (answer != Result::Ok) return answer;
    stack_.Post([this, callId](nua_t*) { incoming_.Respond(callId, 486, "Busy Here", ""); });
    nat_.ForgetCall(callId);
    calls_.erase(callId);
    return Result::Ok;
}

Result SipCallManager::callHold(std::int32_t callId) {
    return ChangeHold(callId, true);
}

Result SipCallManager::callUnhold(std::int32_t callId) {
    return ChangeHold(callId, false);
}

Result SipCallManager::ChangeHold(std::int32_t callId, bool hold) {
    if (!running_) return Result::NotAvailable;
    std::string sdp;
    const Result answer = update_.ChangeHold(callId, hold, sdp);
    if (answer != Result::Ok) return answer;
    stack_.Post([this, callId, sdp](nua_t*) { update_.Reinvite(callId, sdp); });
    return Result::Ok;
}

Result SipCallManager::callSendDtmf(std::int32_t callId, std::int32_t digit) {
    return OnCall(callId, [digit](SipCall& call) { return call.SendDtmf(digit); });
}

Result SipCallManager::unattendedTransfer(std::int32_t callId, const char* target) {
    if (!running_) return Result::NotAvailable;
    std::string referTo;
    const Result answer = transfer_.Begin(callId, target, referTo);
    if (answer != Result::Ok) return answer;
    stack_.Post([this, callId, referTo](nua_t*) { transfer_.Refer(callId, referTo); });
    return Result::Ok;
}

Result SipCallManager::attendedTransfer(std::int32_t callId, std::int32_t secondCallId) {
    if (!running_) return Result::NotAvailable;
    std::string holdSdp;
    if (const Result answer = transfer_.BeginAttended(callId, secondCallId, holdSdp);
        answer != Result::Ok) {
        return answer;
    }
    stack_.Post([this, callId, secondCallId, holdSdp](nua_t*) {
        update_.Reinvite(secondCallId, holdSdp);
        transfer_.ReferReplacing(callId, secondCallId);
    });
    return Result::Ok;
}

Result SipCallManager::callOpenFile(std::int32_t callId, const char* fileName, std::int32_t mode) {
    return OnCall(callId,
                  [fileName, mode](SipCall& call) { return call.OpenFile(fileName, mode); });
}

Result SipCallManager::callStartRecord(std::int32_t callId) {
    return OnCall(callId, [](SipCall& call) { return call.StartRecord(); });
}

Result SipCallManager::callStopRecord(std::int32_t callId) {
    return OnCall(callId, [](SipCall& call) { return call.StopRecord(); });
}

Result SipCallManager::callCloseFile(std::int32_t callId) {
    return OnCall(callId, [](SipCall& call) { return call.CloseFile(); });
}

Result SipCallManager::withCall(std::int32_t callId, const std::function<Result(Call&)>& op) {
    return OnCall(callId, [&op](SipCall& call) { return op(call); });
}

void SipCallManager::setRtpAudioPort(std::int32_t port) {
    factory_.setRtpPortBase(static_cast<std::uint16_t>(port));
}

void SipCallManager::OnInviteResponse(int status, nua_handle_t* handle, sip_t const* sip) {
    SipSession* session = sessions_.Find(handle);
    if (!session || session->challenge.Answer(handle, status)) return;
    if (session->reinviting) {
        update_.OnResponse(status, *session, handle, sip);
    } else {
        outgoing_.OnResponse(status, *session, handle, sip);
    }
}

void SipCallManager::OnUnsolicitedRequest(nua_t* nua, nua_event_t event, nua_handle_t* handle,
                                          sip_t const* sip) {
    if (event == nua_i_invite) {
        if (incoming_.Offer(nua, handle, sip)) return;
        nua_respond(handle, SIP_404_NOT_FOUND, TAG_END());
    }
    // The stack has answered everything else itself (OPTIONS with our
    // capabilities, MESSAGE, unknown events); the handle it made for the
    // request is ours to release.
    nua_handle_destroy(handle);
}

void SipCallManager::OnNuaEvent(nua_t* nua, nua_event_t event, int status, char const*,
                                nua_handle_t* handle, nua_hmagic_t*, sip_t const* sip,
                                tagi_t tags[]) {
    switch (event) {
        case nua_r_register:
        case nua_r_unregister:
            registration_.OnResponse(event, status, handle, sip);
            return;
        case nua_r_invite:
            OnInviteResponse(status, handle, sip);
            return;
        case nua_i_state:
            sessionEnd_.OnCallState(status, handle, tags);
            return;
        case nua_i_refer:
            // Only inside a call: outside, the stack refuses REFER itself.
            if (SipSession* session = sessions_.Find(handle)) {
                transfer_.OnRefer(nua, *session, handle, sip, tags);
            } else {
                nua_respond(handle, SIP_481_NO_TRANSACTION, NUTAG_WITH_THIS(nua), TAG_END());
                nua_handle_destroy(handle);
            }
            return;
        case nua_r_refer:
            if (SipSession* session = sessions_.Find(handle)) {
                transfer_.OnReferResponse(status, *session, handle);
            }
            return;
        case nua_i_message:
            if (const SipSession* session = sessions_.Find(handle)) {
                messages_.OnMessage(*session, handle, sip);
                return;
            }
            break;
        case nua_i_notify:
            if (SipSession* session = sessions_.Find(handle)) {
                transfer_.OnNotify(*session, handle, sip, tags);
                return;
            }
            break;
        case nua_i_options:
            // The capabilities of a call, REFER included.
            nua_respond(handle, SIP_200_OK, NUTAG_WITH_THIS(nua),
                        SIPTAG_ALLOW_STR(SipStack::kAllowInCalls), TAG_END());
            if (!sessions_.Find(handle)) nua_handle_destroy(handle);
            return;
        case nua_i_invite:
            if (SipSession* session = sessions_.Find(handle)) {
                update_.OnReoffer(*session, handle, sip);
                return;
            }
            break;
        default:
            break;
    }
    if (handle && nua_event_is_incoming_request(event) && !registration_.Owns(handle) &&
        !sessions_.Find(handle)) {
        OnUnsolicitedRequest(nua, event, handle, sip);
    }
}

bool SipCallManager::OnPoll() {
    keepAlive_.Poll();
    return nat_.Poll();
}

void SipCallManager::OnStunDatagram(std::span<const std::uint8_t> datagram,
                                    const sockaddr_in& from) {
    nat_.Deliver(datagram, from);
}
