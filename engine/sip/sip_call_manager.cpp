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

constexpr int kNotAvailable = -2;
constexpr int kInvalidArgument = -1;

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
      sipPort_(settings.requestedPort),
      stack_(*this) {
    SofiaLogRedirect::Attach();
    const SipStack::StartResult started = stack_.Start(settings);
    if (started.started) {
        sipPort_ = started.port;
        stunChannel_->Attach(StunSocket::Adopt(stack_.DuplicateSocket()));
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
            if (user) ReleaseRegistration(id, user->registrationState() == User::Registered, true);
        }
    }
    // Stopping lets queued commands run and the stack end its transactions
    // (the un-REGISTERs above among them) before the thread ends.
    stack_.Stop();
    SofiaLogRedirect::Detach();
    sessions_.Clear();
}

std::unique_ptr<StunServerList> SipCallManager::MakeStunServers() {
    auto channel = std::make_unique<SipStunChannel>();
    stunChannel_ = channel.get();
    StunServerList::Environment environment;
    environment.events = eventQueue_;
    environment.channel = std::move(channel);
    environment.takePort = [this] { return factory_.TakePort(); };
    environment.returnPort = [this](std::uint16_t port) { factory_.ReturnPort(port); };
    environment.userKnown = [this](std::int32_t userId) {
        return users_.with(userId, [](SipUser&) { return 0; }) == 0;
    };
    return std::make_unique<StunServerList>(std::move(environment));
}

void SipCallManager::AddPublicContact(std::int32_t userId, SipUser::Profile& profile) const {
    if (const auto mapped = stun_->userMapping(userId)) {
        profile.contact = "<sip:" + profile.contactUser + "@" + mapped->text() + ">";
    }
}

std::int32_t SipCallManager::addUser(const UserParameters& parameters) {
    if (!running_) return kInvalidArgument;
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

int SipCallManager::removeUser(std::int32_t userId) {
    if (!running_) return kNotAvailable;
    if (calls_.anyOf([userId](const Call& call) { return call.userId() == userId; })) {
        return kNotAvailable;
    }
    auto user = users_.extract(userId);
    if (!user) return kNotAvailable;
    ReleaseRegistration(userId, user->registrationState() == User::Registered, true);
    return 0;
}

int SipCallManager::registerUser(std::int32_t userId) {
    if (!running_) return kNotAvailable;
    std::optional<SipUser::Profile> profile;
    const int answer = users_.with(userId, [&profile](SipUser& user) {
        if (user.registrationState() == User::Registered) return kNotAvailable;
        profile = user.BuildProfile();
        return profile ? 0 : kInvalidArgument;
    });
    if (answer != 0) return answer;
    AddPublicContact(userId, *profile);
    stack_.Post([this, userId, profile = *profile](nua_t* nua) {
        registration_.Start(nua, userId, profile);
    });
    return 0;
}

int SipCallManager::unregisterUser(std::int32_t userId) {
    if (!running_) return kNotAvailable;
    const int answer = users_.with(userId, [](SipUser& user) {
        return user.registrationState() == User::Registered ? 0 : kNotAvailable;
    });
    if (answer != 0) return answer;
    ReleaseRegistration(userId, true, false);
    return 0;
}

void SipCallManager::ReleaseRegistration(std::int32_t userId, bool registered, bool remove) {
    if (registered) {
        stack_.Post([this, userId, remove](nua_t*) { registration_.End(userId, remove); });
    } else if (remove) {
        stack_.Post([this, userId](nua_t*) { registration_.Drop(userId); });
    }
}

int SipCallManager::addUserCodec(std::int32_t userId, std::int32_t codec) {
    if (!running_) return kNotAvailable;
    return users_.with(userId, [codec](SipUser& user) {
        user.addCodec(codec);
        return 0;
    });
}

int SipCallManager::clearUserCodecList(std::int32_t userId) {
    if (!running_) return kNotAvailable;
    return users_.with(userId, [](SipUser& user) {
        user.clearCodecs();
        return 0;
    });
}

int SipCallManager::setUserEchoCancellation(std::int32_t userId, bool enabled) {
    if (!running_) return kNotAvailable;
    return users_.with(userId, [enabled](SipUser& user) {
        user.setEchoCancellation(enabled ? 1 : 0);
        return 0;
    });
}

int SipCallManager::callCreate(std::int32_t userId, const char* destination, std::int32_t* callId) {
    if (!running_ || !destination || !*destination) return kNotAvailable;
    if (!callId) return kInvalidArgument;
    std::optional<SipUser::Profile> profile;
    std::vector<std::int32_t> codecs;
    User* owner = nullptr;
    std::string host;
    const int answer = users_.with(userId, [&](SipUser& user) {
        profile = user.BuildProfile();
        if (!profile) return kInvalidArgument;
        codecs = user.codecs();
        owner = &user;
        host = user.host();
        return 0;
    });
    if (answer != 0) return answer;
    AddPublicContact(userId, *profile);
    // A port a STUN server mapped for the user carries its public pair.
    const auto mapped = stun_->takeMappedPort(userId);
    auto call =
        mapped ? factory_.MakeOnPort(userId, owner, mapped->first) : factory_.Make(userId, owner);
    if (!call) return kNotAvailable;
    const std::int32_t id = call->callId();
    const std::string sdp =
        mapped ? sdp_.BuildMapped(mapped->second, codecs) : sdp_.Build(call->rtpPort(), codecs);
    call->SetLocalSdp(sdp);
    call->Dial(destination);
    calls_.insert(id, std::move(call));
    *callId = id;

    // Posted before the INVITE leaves: whatever the SIP thread reports of
    // the call must reach the client after the call itself.
    Post(ApplEvents::CallCreate(id, userId, destination));
    const std::string target = "sip:" + SipUser::EscapedUserPart(destination) + "@" + host;
    stack_.Post([this, id, profile = *profile, target, sdp](nua_t* nua) {
        outgoing_.Start(nua, id, profile, target, sdp);
    });
    return 0;
}

int SipCallManager::callHangup(std::int32_t callId) {
    if (!running_) return kNotAvailable;
    const auto call = calls_.extract(callId);
    if (!call) return kNotAvailable;
    bool established = false;
    int answer = 0;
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

int SipCallManager::callRinging(std::int32_t callId) {
    if (!running_) return kNotAvailable;
    const int answer = calls_.with(callId, [](SipCall& call) { return call.Ringing(); });
    if (answer != 0) return answer;
    stack_.Post([this, callId](nua_t*) { incoming_.Respond(callId, 180, "Ringing", ""); });
    return 0;
}

int SipCallManager::callAccept(std::int32_t callId) {
    if (!running_) return kNotAvailable;
    std::string answerSdp;
    bool mediaUnavailable = false;
    const int answer = calls_.with(callId, [&](SipCall& call) {
        if (!call.sdpReady()) return kNotAvailable;
        const int accepted = call.Accept();
        if (accepted == 0) answerSdp = call.sdpText();
        mediaUnavailable = call.mediaUnavailable();
        return accepted;
    });
    if (answer != 0) return answer;
    if (mediaUnavailable) {
        // Answering would connect a silent call: the offer is refused instead.
        stack_.Post(
            [this, callId](nua_t*) { incoming_.Respond(callId, 503, "Service Unavailable", ""); });
        sessionEnd_.Finish(callId,
                           ApplEvents::CallFailure(callId, SipCauseTable::kResourceUnavailable));
        return kNotAvailable;
    }
    stack_.Post(
        [this, callId, answerSdp](nua_t*) { incoming_.Respond(callId, 200, "OK", answerSdp); });
    Post(ApplEvents::CallAccept(callId, false));
    return 0;
}

int SipCallManager::callReject(std::int32_t callId) {
    if (!running_) return kNotAvailable;
    const int answer = calls_.with(callId, [](SipCall& call) { return call.Reject(); });
    if (answer != 0) return answer;
    stack_.Post([this, callId](nua_t*) { incoming_.Respond(callId, 486, "Busy Here", ""); });
    calls_.erase(callId);
    return 0;
}

int SipCallManager::callHold(std::int32_t callId) {
    return ChangeHold(callId, true);
}

int SipCallManager::callUnhold(std::int32_t callId) {
    return ChangeHold(callId, false);
}

int SipCallManager::ChangeHold(std::int32_t callId, bool hold) {
    if (!running_) return kNotAvailable;
    std::string sdp;
    const int answer = update_.ChangeHold(callId, hold, sdp);
    if (answer != 0) return answer;
    stack_.Post([this, callId, sdp](nua_t*) { update_.Reinvite(callId, sdp); });
    return 0;
}

int SipCallManager::callSendDtmf(std::int32_t callId, std::int32_t digit) {
    if (!running_) return kNotAvailable;
    return calls_.with(callId, [digit](SipCall& call) { return call.SendDtmf(digit); });
}

int SipCallManager::unattendedTransfer(std::int32_t callId, const char* target) {
    if (!running_) return kNotAvailable;
    std::string referTo;
    const int answer = transfer_.Begin(callId, target, referTo);
    if (answer != 0) return answer;
    stack_.Post([this, callId, referTo](nua_t*) { transfer_.Refer(callId, referTo); });
    return 0;
}

int SipCallManager::attendedTransfer(std::int32_t callId, std::int32_t secondCallId) {
    if (!running_ || callId == secondCallId) return kNotAvailable;
    if (calls_.with(callId, [](SipCall& call) {
            return call.state() == CallState::OnHold ? 0 : kNotAvailable;
        }) != 0) {
        return kNotAvailable;
    }
    // The consultation call is held as CallHold holds it (it must be
    // connected) before the held call is handed over.
    std::string holdSdp;
    if (update_.ChangeHold(secondCallId, true, holdSdp) != 0) return kNotAvailable;
    calls_.with(callId, [](SipCall& call) { return call.TransferHold(); });
    stack_.Post([this, callId, secondCallId, holdSdp](nua_t*) {
        update_.Reinvite(secondCallId, holdSdp);
        transfer_.ReferReplacing(callId, secondCallId);
    });
    return 0;
}

int SipCallManager::callOpenFile(std::int32_t callId, const char* fileName, std::int32_t mode) {
    if (!running_) return kNotAvailable;
    return calls_.with(callId,
                       [fileName, mode](SipCall& call) { return call.OpenFile(fileName, mode); });
}

int SipCallManager::callStartRecord(std::int32_t callId) {
    if (!running_) return kNotAvailable;
    return calls_.with(callId, [](SipCall& call) { return call.StartRecord(); });
}

int SipCallManager::callStopRecord(std::int32_t callId) {
    if (!running_) return kNotAvailable;
    return calls_.with(callId, [](SipCall& call) { return call.StopRecord(); });
}

int SipCallManager::callCloseFile(std::int32_t callId) {
    if (!running_) return kNotAvailable;
    return calls_.with(callId, [](SipCall& call) { return call.CloseFile(); });
}

int SipCallManager::withCall(std::int32_t callId, const std::function<int(Call&)>& op) {
    if (!running_) return kNotAvailable;
    return calls_.with(callId, [&op](SipCall& call) { return op(call); });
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

void SipCallManager::OnUnsolicitedRequest(nua_event_t event, nua_handle_t* handle,
                                          sip_t const* sip) {
    if (event == nua_i_invite) {
        if (incoming_.Offer(handle, sip)) return;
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
            if (const SipSession* session = sessions_.Find(handle)) {
                transfer_.OnReferResponse(status, *session);
            }
            return;
        case nua_i_message:
            if (const SipSession* session = sessions_.Find(handle)) {
                messages_.OnMessage(*session, handle, sip);
                return;
            }
            break;
        case nua_i_notify:
            if (const SipSession* session = sessions_.Find(handle)) {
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
        OnUnsolicitedRequest(event, handle, sip);
    }
}

bool SipCallManager::OnPoll() {
    return stun_->poll();
}

void SipCallManager::OnStunDatagram(std::span<const std::uint8_t> datagram,
                                    const sockaddr_in& from) {
    stunChannel_->Deliver(datagram, {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)});
}
