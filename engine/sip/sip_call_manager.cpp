#include "sip_call_manager.h"

#include <sofia-sip/nua_tag.h>
#include <sofia-sip/sip_header.h>
#include <sofia-sip/sip_status.h>
#include <sofia-sip/sip_tag.h>
#include <strings.h>

#include <ctime>

#include "engine_log.h"
#include "object_id_counter.h"
#include "sdp_builder.h"
#include "sdp_payloads.h"
#include "sip_cause_table.h"
#include "sofia_log_redirect.h"

namespace {

constexpr int kNotAvailable = -2;
constexpr int kInvalidArgument = -1;
constexpr std::int32_t kNormalClearing = 16;

std::unique_ptr<ApplEvent> Event(EventKind kind, std::int32_t w0) {
    auto event = std::make_unique<ApplEvent>(kind);
    event->setNumber(0, w0);
    return event;
}

}  // namespace

SipCallManager::SipCallManager(ApplEventHandler& handler, const Settings& settings)
    : eventQueue_(std::make_shared<ApplEventQueue>(handler)),
      sipPort_(settings.requestedPort),
      stack_(*this) {
    media_.audio = settings.audio;
    media_.events = eventQueue_.get();
    media_.localAddress = settings.bindAddress;
    SofiaLogRedirect::Attach();
    const SipStack::StartResult started = stack_.Start(settings);
    if (started.started) {
        sipPort_ = started.port;
        running_ = true;
        return;
    }
    EngineLog::Write("sip: %s\n", started.description.c_str());
    auto failure = Event(EventKind::GeneralFailure, static_cast<std::int32_t>(started.category));
    failure->setText(1, started.description.c_str());
    Post(std::move(failure));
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
    registrations_.clear();
    registrationOfUser_.clear();
    sessions_.clear();
    sessionOfCall_.clear();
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
    stack_.Post([this, userId, profile = *profile](nua_t* nua) {
        StartRegistration(nua, userId, profile);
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
        stack_.Post([this, userId, remove](nua_t*) { EndRegistration(userId, remove); });
    } else if (remove) {
        // A registration still under way, or failed, has nothing to take back.
        stack_.Post([this, userId](nua_t*) {
            auto it = registrationOfUser_.find(userId);
            if (it == registrationOfUser_.end()) return;
            nua_handle_destroy(it->second);
            registrations_.erase(it->second);
            registrationOfUser_.erase(it);
        });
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

std::string SipCallManager::BuildSdp(std::uint16_t port, std::vector<std::int32_t> codecs,
                                     bool hold) {
    if (codecs.empty()) {
        std::lock_guard lock(codecsMutex_);
        codecs = globalCodecs_;
    }
    SdpBuilder::Input input;
    {
        std::lock_guard lock(sdpMutex_);
        input.userName = sdp_.userName;
        input.sessionName = sdp_.sessionName;
        input.originAddress = sdp_.originAddress;
        input.connectionAddress = hold ? 0 : sdp_.connectionAddress;
    }
    input.port = port;
    input.codecs = std::move(codecs);
    const auto numbers = SdpBuilder::DrawOriginNumbers(std::time(nullptr));
    input.sessionId = numbers.sessionId;
    input.version = numbers.version;
    return SdpBuilder::Build(input);
}

std::unique_ptr<SipCall> SipCallManager::MakeCall(std::int32_t userId, User* owner) {
    const std::uint16_t port = rtpPorts_.Allocate();
    if (port == 0) {
        EngineLog::Write("sip: every RTP port is in use\n");
        return nullptr;
    }
    return std::make_unique<SipCall>(NextObjectId().take(), userId, owner, port, rtpPorts_,
                                     media_);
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
    auto call = MakeCall(userId, owner);
    if (!call) return kNotAvailable;
    const std::int32_t id = call->callId();
    const std::string sdp = BuildSdp(call->rtpPort(), codecs);
    call->SetLocalSdp(sdp);
    call->Dial(destination);
    calls_.insert(id, std::move(call));
    *callId = id;

    const std::string target = "sip:" + SipUser::EscapedUserPart(destination) + "@" + host;
    stack_.Post([this, id, profile = *profile, target, sdp](nua_t* nua) {
        StartCall(nua, id, profile, target, sdp);
    });
    auto created = Event(EventKind::CallCreate, id);
    created->setNumber(2, userId).setText(3, destination);
    Post(std::move(created));
    return 0;
}

int SipCallManager::callHangup(std::int32_t callId) {
    if (!running_) return kNotAvailable;
    auto call = calls_.extract(callId);
    if (!call) return kNotAvailable;
    const CallState state = (*call)->state();
    const bool established = state == CallState::Connected || state == CallState::OnHold ||
                             state == CallState::Transferring;
    const int answer = (*call)->Hangup();
    stack_.Post([this, callId, established](nua_t*) { EndCall(callId, established); });
    auto hangup = Event(EventKind::CallHangup, callId);
    hangup->setNumber(2, kNormalClearing);
    Post(std::move(hangup));
    return answer;
}

int SipCallManager::callRinging(std::int32_t callId) {
    if (!running_) return kNotAvailable;
    const int answer = calls_.with(callId, [](SipCall& call) { return call.Ringing(); });
    if (answer != 0) return answer;
    stack_.Post([this, callId](nua_t*) { Respond(callId, 180, "Ringing", ""); });
    return 0;
}

int SipCallManager::callAccept(std::int32_t callId) {
    if (!running_) return kNotAvailable;
    std::string answerSdp;
    const int answer = calls_.with(callId, [&answerSdp](SipCall& call) {
        if (!call.sdpReady()) return kNotAvailable;
        const int accepted = call.Accept();
        if (accepted == 0) answerSdp = call.sdpText();
        return accepted;
    });
    if (answer != 0) return answer;
    stack_.Post([this, callId, answerSdp](nua_t*) { Respond(callId, 200, "OK", answerSdp); });
    auto accepted = Event(EventKind::CallAccept, callId);
    accepted->setNumber(2, 0);
    Post(std::move(accepted));
    return 0;
}

int SipCallManager::callReject(std::int32_t callId) {
    if (!running_) return kNotAvailable;
    const int answer = calls_.with(callId, [](SipCall& call) { return call.Reject(); });
    if (answer != 0) return answer;
    stack_.Post([this, callId](nua_t*) { Respond(callId, 486, "Busy Here", ""); });
    RemoveCall(callId);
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
    const int answer = calls_.with(callId, [&](SipCall& call) {
        const int applied = hold ? call.Hold() : call.Unhold();
        if (applied != 0) return applied;
        std::vector<std::int32_t> codecs;
        if (!hold) {
            codecs = {call.codec(), SdpPayloads::kTelephoneEvent};
        } else {
            users_.with(call.userId(), [&codecs](SipUser& user) {
                codecs = user.codecs();
                return 0;
            });
        }
        sdp = BuildSdp(call.rtpPort(), codecs, hold);
        call.SetLocalSdp(sdp);
        return 0;
    });
    if (answer != 0) return answer;
    stack_.Post([this, callId, sdp](nua_t*) { Reinvite(callId, sdp); });
    return 0;
}

int SipCallManager::callSendDtmf(std::int32_t callId, std::int32_t digit) {
    if (!running_) return kNotAvailable;
    return calls_.with(callId, [digit](SipCall& call) { return call.SendDtmf(digit); });
}
int SipCallManager::unattendedTransfer(std::int32_t, const char*) {
    return kNotAvailable;
}
int SipCallManager::attendedTransfer(std::int32_t, std::int32_t) {
    return kNotAvailable;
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

void SipCallManager::addCodec(std::int32_t codec) {
    std::lock_guard lock(codecsMutex_);
    globalCodecs_.push_back(codec);
}

void SipCallManager::clearCodecList() {
    std::lock_guard lock(codecsMutex_);
    globalCodecs_.clear();
}

void SipCallManager::setRtpAudioPort(std::int32_t port) {
    std::lock_guard lock(sdpMutex_);
    sdp_.rtpAudioPort = port;
}

void SipCallManager::setSdpText(SdpText which, const std::string& text) {
    std::lock_guard lock(sdpMutex_);
    switch (which) {
        case SdpText::SessionName:
            sdp_.sessionName = text;
            break;
        case SdpText::Username:
            sdp_.userName = text;
            break;
        case SdpText::Url:
            sdp_.url = text;
            break;
        case SdpText::Email:
            sdp_.email = text;
            break;
    }
}

void SipCallManager::setSdpAddress(SdpAddress which, std::uint32_t address) {
    std::lock_guard lock(sdpMutex_);
    (which == SdpAddress::Origin ? sdp_.originAddress : sdp_.connectionAddress) = address;
}

void SipCallManager::StartRegistration(nua_t* nua, std::int32_t userId,
                                       const SipUser::Profile& profile) {
    nua_handle_t*& handle = registrationOfUser_[userId];
    if (!handle) {
        handle = nua_handle(nua, nullptr, SIPTAG_FROM_STR(profile.from.c_str()),
                            SIPTAG_TO_STR(profile.from.c_str()), TAG_END());
        if (!handle) {
            registrationOfUser_.erase(userId);
            EngineLog::Write("sip: no handle for the registration of user %d\n", userId);
            return;
        }
        // Every request of this usage, refreshes and un-REGISTER included, goes
        // to the outbound proxy whatever its request URI says.
        nua_set_hparams(handle, NUTAG_PROXY(profile.outboundProxy.c_str()), TAG_END());
        registrations_[handle] = Registration{userId, {}, false, false};
    }
    Registration& registration = registrations_[handle];
    registration.credential = profile.credential;
    registration.challengeAnswered = false;
    const std::string expires = std::to_string(SipUser::kRegistrationSeconds);
    nua_register(handle, SIPTAG_EXPIRES_STR(expires.c_str()), SIPTAG_ALLOW_EVENTS_STR("presence"),
                 NUTAG_M_USERNAME(profile.contactUser.c_str()), TAG_END());
}

void SipCallManager::EndRegistration(std::int32_t userId, bool remove) {
    auto it = registrationOfUser_.find(userId);
    if (it == registrationOfUser_.end()) return;
    Registration& registration = registrations_[it->second];
    registration.removeWhenDone = remove;
    registration.challengeAnswered = false;
    nua_unregister(it->second, TAG_END());
}

void SipCallManager::OnRegistrationResponse(nua_event_t event, int status, nua_handle_t* handle,
                                            sip_t const* sip) {
    auto it = registrations_.find(handle);
    if (it == registrations_.end() || status < 200) return;
    Registration& registration = it->second;
    // One answer per challenge: a challenge that comes back after we answered
    // it means the credentials are wrong.
    if ((status == 401 || status == 407) && !registration.challengeAnswered) {
        registration.challengeAnswered = true;
        nua_authenticate(handle, NUTAG_AUTH(registration.credential.c_str()), TAG_END());
        return;
    }
    registration.challengeAnswered = false;
    const std::int32_t userId = registration.userId;

    if (event == nua_r_unregister) {
        const bool known = users_.with(userId, [](SipUser& user) {
            if (user.registrationState() != User::NotRegistered) {
                user.setRegistrationState(User::NotRegistered);
            }
            return 0;
        }) == 0;
        if (known) Post(Event(EventKind::UserUnregistered, userId));
        if (registration.removeWhenDone) {
            nua_handle_destroy(handle);
            registrations_.erase(it);
            registrationOfUser_.erase(userId);
        }
        return;
    }

    if (status < 300) {
        const bool known = users_.with(userId, [](SipUser& user) {
            if (user.registrationState() != User::Registered) {
                user.setRegistrationState(User::Registered);
            }
            return 0;
        }) == 0;
        if (!known) return;
        const std::string address =
            sip && sip->sip_from ? SipUser::AddressOfRecord(*sip->sip_from->a_url) : std::string();
        auto registered = Event(EventKind::UserRegistered, userId);
        registered->setNumber(1, 1).setNumber(2, 0).setText(3, address.c_str());
        registered->setNumber(4, -1).setNumber(5, -1);
        Post(std::move(registered));
        return;
    }

    // A failed usage is over (after a refused challenge the stack would keep
    // waiting for credentials); the next RegisterUser starts a new one.
    nua_handle_destroy(handle);
    registrations_.erase(it);
    registrationOfUser_.erase(userId);
    const bool known = users_.with(userId, [](SipUser& user) {
        user.setRegistrationState(User::Failed);
        return 0;
    }) == 0;
    if (!known) return;
    auto failure = Event(EventKind::UserRegistrationFailure, userId);
    failure->setNumber(1, 0).setNumber(2, SipCauseTable::CauseFor(status));
    Post(std::move(failure));
}

void SipCallManager::StartCall(nua_t* nua, std::int32_t callId, const SipUser::Profile& profile,
                               const std::string& target, const std::string& sdp) {
    nua_handle_t* handle = nua_handle(nua, nullptr, SIPTAG_FROM_STR(profile.from.c_str()),
                                      SIPTAG_TO_STR(target.c_str()), TAG_END());
    if (!handle) {
        EngineLog::Write("sip: no handle for call %d\n", callId);
        return;
    }
    nua_set_hparams(handle, NUTAG_PROXY(profile.outboundProxy.c_str()), TAG_END());
    sessions_[handle] = CallSession{callId, profile.credential, false, false};
    sessionOfCall_[callId] = handle;
    nua_invite(handle, SIPTAG_CONTENT_TYPE_STR("application/sdp"), SIPTAG_PAYLOAD_STR(sdp.c_str()),
               NUTAG_M_USERNAME(profile.contactUser.c_str()), TAG_END());
}

void SipCallManager::EndCall(std::int32_t callId, bool established) {
    auto it = sessionOfCall_.find(callId);
    if (it == sessionOfCall_.end()) return;
    // The handle goes once the stack reports the session terminated.
    if (established) {
        nua_bye(it->second, TAG_END());
    } else if (sessions_[it->second].incoming) {
        nua_respond(it->second, SIP_480_TEMPORARILY_UNAVAILABLE, TAG_END());
    } else {
        nua_cancel(it->second, TAG_END());
    }
}

void SipCallManager::RemoveCall(std::int32_t callId) {
    auto call = calls_.extract(callId);
    call.reset();
}

namespace {

std::string PayloadOf(sip_t const* sip) {
    return sip && sip->sip_payload && sip->sip_payload->pl_data
               ? std::string(sip->sip_payload->pl_data, sip->sip_payload->pl_len)
               : std::string();
}

}  // namespace

void SipCallManager::OnInviteResponse(int status, nua_handle_t* handle, sip_t const* sip) {
    auto it = sessions_.find(handle);
    if (it == sessions_.end()) return;
    CallSession& session = it->second;
    const std::int32_t callId = session.callId;

    if ((status == 401 || status == 407) && !session.challengeAnswered) {
        session.challengeAnswered = true;
        nua_authenticate(handle, NUTAG_AUTH(session.credential.c_str()), TAG_END());
        return;
    }
    if (status >= 200) session.challengeAnswered = false;
    if (session.reinviting) {
        OnReinviteResponse(status, session, handle, sip);
        return;
    }
    if (status < 200) {
        if (status == 180 || status == 183) {
            if (calls_.with(callId, [](SipCall& call) { return call.RemoteRinging(); }) == 0) {
                Post(Event(EventKind::CallRinging, callId));
            }
        }
        if (const std::string sdp = PayloadOf(sip); status > 100 && !sdp.empty()) {
            OnEarlyMedia(callId, handle, sdp);
        }
        return;
    }
    if (status >= 300) {
        // The peer's status is not reported: a busy or declined call ends
        // like any other, except one that never got an answer at all.
        if (status == 408) {
            auto failure = Event(EventKind::CallFailure, callId);
            failure->setNumber(2, SipCauseTable::CauseFor(408));
            if (calls_.with(callId, [](SipCall& call) { return call.Hangup(), 0; }) == 0) {
                Post(std::move(failure));
            }
        } else if (calls_.with(callId, [](SipCall& call) { return call.Hangup(); }) == 0) {
            auto hangup = Event(EventKind::CallHangup, callId);
            hangup->setNumber(2, kNormalClearing);
            Post(std::move(hangup));
        }
        RemoveCall(callId);
        return;
    }

    // The answer may have come with early media already; a 200 without SDP
    // keeps what that settled.
    const std::string answer = PayloadOf(sip);
    SdpNegotiation::Result result;
    bool settledEarly = false;
    if (calls_.with(callId, [&](SipCall& call) {
            settledEarly = answer.empty() && call.state() == CallState::EarlyMedia;
            if (!settledEarly) result = call.ApplyPeerSdp(answer);
            return 0;
        }) != 0) {
        return;
    }
    if (!settledEarly) {
        if (result.outcome != SdpNegotiation::Outcome::Agreed) {
            // The stack has acknowledged the 200 already; the session ends
            // with BYE and the client learns why.
            AbandonCall(callId, handle, EventKind::CallFailure,
                        SdpNegotiation::RejectStatus(result.outcome));
            return;
        }
        auto negotiated = Event(EventKind::CallCodecNegotiated, callId);
        negotiated->setNumber(2, result.codec);
        Post(std::move(negotiated));
    }
    if (calls_.with(callId, [](SipCall& call) { return call.Answered(); }) == 0) {
        auto accepted = Event(EventKind::CallAccept, callId);
        accepted->setNumber(2, 1);
        Post(std::move(accepted));
    }
}

void SipCallManager::OnEarlyMedia(std::int32_t callId, nua_handle_t* handle,
                                  const std::string& sdp) {
    SdpNegotiation::Result result;
    const int applied = calls_.with(callId, [&](SipCall& call) {
        // A repeated 183 of the same early media changes nothing.
        if (call.state() == CallState::EarlyMedia) return kNotAvailable;
        if (call.state() != CallState::Dialling && call.state() != CallState::RemoteRinging) {
            return kNotAvailable;
        }
        result = call.ApplyPeerSdp(sdp);
        if (result.outcome != SdpNegotiation::Outcome::Agreed) return 0;
        return call.EarlyMedia();
    });
    if (applied != 0) return;
    if (result.outcome != SdpNegotiation::Outcome::Agreed) {
        // A provisional answer cannot be refused: the INVITE is cancelled.
        nua_cancel(handle, TAG_END());
        auto failure = Event(EventKind::CallFailure, callId);
        failure->setNumber(2,
                           SipCauseTable::CauseFor(SdpNegotiation::RejectStatus(result.outcome)));
        calls_.with(callId, [](SipCall& call) { return call.Hangup(); });
        Post(std::move(failure));
        RemoveCall(callId);
        return;
    }
    auto negotiated = Event(EventKind::CallCodecNegotiated, callId);
    negotiated->setNumber(2, result.codec);
    Post(std::move(negotiated));
    auto early = Event(EventKind::EarlyMedia, callId);
    early->setNumber(2, result.codec);
    Post(std::move(early));
}

void SipCallManager::OnReinviteResponse(int status, CallSession& session, nua_handle_t* handle,
                                        sip_t const* sip) {
    if (status < 200) return;
    session.reinviting = false;
    const std::int32_t callId = session.callId;
    if (status >= 300) {
        // The session goes on as it was (a 481 or 408 ends it, and the stack
        // reports that as the session's end).
        EngineLog::Write("sip: re-INVITE of call %d answered %d\n", callId, status);
        return;
    }
    const std::string answer = PayloadOf(sip);
    if (answer.empty()) return;
    std::int32_t codecBefore = Call::kNoCodec;
    SdpNegotiation::Result result;
    // The answer to a hold offer says nothing the held call uses.
    if (calls_.with(callId, [&](SipCall& call) {
            if (call.state() != CallState::Connected) return kNotAvailable;
            codecBefore = call.codec();
            result = call.ApplyPeerSdp(answer);
            return 0;
        }) != 0) {
        return;
    }
    if (result.outcome != SdpNegotiation::Outcome::Agreed) {
        AbandonCall(callId, handle, EventKind::CallHangup, 0);
        return;
    }
    if (result.codec != codecBefore) {
        auto changed = Event(EventKind::CallCodecChanged, callId);
        changed->setNumber(2, result.codec);
        Post(std::move(changed));
    }
}

void SipCallManager::OnReoffer(CallSession& session, nua_handle_t* handle, sip_t const* sip) {
    const std::int32_t callId = session.callId;
    const std::string offerText = PayloadOf(sip);
    // Without SDP the peer asks for our offer: it gets what we sent last,
    // and the media stays as it is.
    const bool askedForOffer = offerText.empty();
    const auto offer = SdpDescription::Parse(offerText);
    std::string answer;
    std::int32_t codecBefore = Call::kNoCodec;
    SdpNegotiation::Result result;
    bool established = false;
    bool held = false;
    const int known = calls_.with(callId, [&](SipCall& call) {
        const CallState state = call.state();
        established = state == CallState::Connected || state == CallState::Transferring;
        if (askedForOffer || (established && offer && offer->IsHoldAddress())) {
            held = !askedForOffer && call.Hold() == 0;
            answer = call.sdpText();
            return 0;
        }
        codecBefore = call.codec();
        result = call.ApplyPeerSdp(offerText);
        if (result.outcome != SdpNegotiation::Outcome::Agreed) return 0;
        call.SetLocalSdp(BuildSdp(call.rtpPort(), {result.codec, SdpPayloads::kTelephoneEvent}));
        answer = call.sdpText();
        // The peer takes its call off hold: the media runs again.
        if (state == CallState::OnHold && session.heldByPeer) call.Unhold();
        return 0;
    });
    if (known != 0) {
        nua_respond(handle, SIP_481_NO_TRANSACTION, TAG_END());
        return;
    }
    if (askedForOffer || held) {
        if (held) session.heldByPeer = true;
        nua_respond(handle, SIP_200_OK, SIPTAG_CONTENT_TYPE_STR("application/sdp"),
                    SIPTAG_PAYLOAD_STR(answer.c_str()), TAG_END());
        return;
    }
    if (result.outcome == SdpNegotiation::Outcome::Agreed) {
        session.heldByPeer = false;
        nua_respond(handle, SIP_200_OK, SIPTAG_CONTENT_TYPE_STR("application/sdp"),
                    SIPTAG_PAYLOAD_STR(answer.c_str()), TAG_END());
        if (!established) {
            auto negotiated = Event(EventKind::CallCodecNegotiated, callId);
            negotiated->setNumber(2, result.codec);
            Post(std::move(negotiated));
        } else if (result.codec != codecBefore) {
            auto changed = Event(EventKind::CallCodecChanged, callId);
            changed->setNumber(2, result.codec);
            Post(std::move(changed));
        }
        return;
    }
    if (established) {
        // A 484 ends the dialog by itself (RFC 5057): no BYE can follow it.
        nua_respond(handle, SIP_484_ADDRESS_INCOMPLETE, TAG_END());
        AbandonCall(callId, nullptr, EventKind::CallHangup, 0);
        return;
    }
    const int status = SdpNegotiation::RejectStatus(result.outcome);
    nua_respond(handle, status, sip_status_phrase(status), TAG_END());
    auto rejected = Event(EventKind::CallReject, callId);
    rejected->setNumber(2, SipCauseTable::CauseFor(status));
    Post(std::move(rejected));
    nua_bye(handle, TAG_END());
    calls_.with(callId, [](SipCall& call) { return call.Hangup(); });
    RemoveCall(callId);
}

void SipCallManager::AbandonCall(std::int32_t callId, nua_handle_t* handle, EventKind kind,
                                 int status) {
    if (handle) nua_bye(handle, TAG_END());
    auto event = Event(kind, callId);
    event->setNumber(2, kind == EventKind::CallHangup ? kNormalClearing
                                                      : SipCauseTable::CauseFor(status));
    if (calls_.with(callId, [](SipCall& call) { return call.Hangup(); }) == 0) {
        Post(std::move(event));
    }
    RemoveCall(callId);
}

void SipCallManager::Reinvite(std::int32_t callId, const std::string& sdp) {
    auto it = sessionOfCall_.find(callId);
    if (it == sessionOfCall_.end()) return;
    CallSession& session = sessions_[it->second];
    session.reinviting = true;
    session.heldByPeer = false;
    nua_invite(it->second, SIPTAG_CONTENT_TYPE_STR("application/sdp"),
               SIPTAG_PAYLOAD_STR(sdp.c_str()), TAG_END());
}

void SipCallManager::OnCallState(nua_handle_t* handle, tagi_t tags[]) {
    auto it = sessions_.find(handle);
    if (it == sessions_.end()) return;
    int state = nua_callstate_init;
    tl_gets(tags, NUTAG_CALLSTATE_REF(state), TAG_END());
    if (state != nua_callstate_terminated) return;
    const std::int32_t callId = it->second.callId;
    // Still in the registry: the peer ended it (BYE, or CANCEL of ours).
    if (calls_.with(callId, [](SipCall& call) { return call.Hangup(), 0; }) == 0) {
        auto hangup = Event(EventKind::CallHangup, callId);
        hangup->setNumber(2, kNormalClearing);
        Post(std::move(hangup));
        RemoveCall(callId);
    }
    sessionOfCall_.erase(callId);
    sessions_.erase(it);
    nua_handle_destroy(handle);
}

void SipCallManager::Respond(std::int32_t callId, int status, const char* phrase,
                             const std::string& sdp) {
    auto it = sessionOfCall_.find(callId);
    if (it == sessionOfCall_.end()) return;
    if (sdp.empty()) {
        nua_respond(it->second, status, phrase, TAG_END());
    } else {
        nua_respond(it->second, status, phrase, SIPTAG_CONTENT_TYPE_STR("application/sdp"),
                    SIPTAG_PAYLOAD_STR(sdp.c_str()), TAG_END());
    }
}

std::int32_t SipCallManager::FindUser(const url_t* uri) {
    std::int32_t found = -1;
    if (!uri || !uri->url_user || !uri->url_host) return found;
    users_.anyOf([uri, &found](const SipUser& user) {
        if (user.userName() != uri->url_user ||
            strcasecmp(user.domain().c_str(), uri->url_host) != 0) {
            return false;
        }
        found = user.id();
        return true;
    });
    return found;
}

bool SipCallManager::OfferIncomingCall(nua_handle_t* handle, sip_t const* sip) {
    if (!sip) return false;
    std::int32_t userId = FindUser(sip->sip_to ? sip->sip_to->a_url : nullptr);
    if (userId < 0) userId = FindUser(sip->sip_request ? sip->sip_request->rq_url : nullptr);
    if (userId < 0) return false;

    std::vector<std::int32_t> codecs;
    User* owner = nullptr;
    if (users_.with(userId, [&](SipUser& user) {
            codecs = user.codecs();
            owner = &user;
            return 0;
        }) != 0) {
        return false;
    }
    auto call = MakeCall(userId, owner);
    if (!call) {
        nua_respond(handle, SIP_503_SERVICE_UNAVAILABLE, TAG_END());
        nua_handle_destroy(handle);
        return true;
    }
    const std::int32_t id = call->callId();
    const std::uint16_t port = call->rtpPort();
    const std::string from = sip->sip_from ? SipUser::AddressOfRecord(*sip->sip_from->a_url) : "";
    const std::string offer = PayloadOf(sip);
    call->SetLocalSdp(BuildSdp(port, codecs));
    call->Offer(from.c_str());
    const SdpNegotiation::Result result = call->ApplyPeerSdp(offer);
    if (result.outcome == SdpNegotiation::Outcome::Agreed) {
        // What goes back is the chosen codec and telephone-event only.
        call->SetLocalSdp(BuildSdp(port, {result.codec, SdpPayloads::kTelephoneEvent}));
    }
    calls_.insert(id, std::move(call));
    sessions_[handle] = CallSession{id, {}, false, true};
    sessionOfCall_[id] = handle;

    auto created = Event(EventKind::CallCreated, id);
    created->setNumber(2, userId).setText(3, from.c_str());
    Post(std::move(created));
    if (result.outcome != SdpNegotiation::Outcome::Agreed) {
        nua_respond(handle, SdpNegotiation::RejectStatus(result.outcome),
                    result.outcome == SdpNegotiation::Outcome::NoCommonCodec
                        ? "Unsupported Media Type"
                        : "Address Incomplete",
                    TAG_END());
        auto rejected = Event(EventKind::CallReject, id);
        rejected->setNumber(2, SipCauseTable::CauseFor(415));
        Post(std::move(rejected));
        calls_.with(id, [](SipCall& ended) { return ended.Hangup(); });
        RemoveCall(id);
        return true;
    }
    auto negotiated = Event(EventKind::CallCodecNegotiated, id);
    negotiated->setNumber(2, result.codec);
    Post(std::move(negotiated));
    return true;
}

void SipCallManager::OnUnsolicitedRequest(nua_event_t event, nua_handle_t* handle,
                                          sip_t const* sip) {
    if (event == nua_i_invite) {
        if (OfferIncomingCall(handle, sip)) return;
        nua_respond(handle, SIP_404_NOT_FOUND, TAG_END());
    }
    // The stack has answered everything else itself (OPTIONS with our
    // capabilities, MESSAGE, unknown events); the handle it made for the
    // request is ours to release.
    nua_handle_destroy(handle);
}

void SipCallManager::OnNuaEvent(nua_event_t event, int status, char const*, nua_handle_t* handle,
                                nua_hmagic_t*, sip_t const* sip, tagi_t tags[]) {
    switch (event) {
        case nua_r_register:
        case nua_r_unregister:
            OnRegistrationResponse(event, status, handle, sip);
            return;
        case nua_r_invite:
            OnInviteResponse(status, handle, sip);
            return;
        case nua_i_state:
            OnCallState(handle, tags);
            return;
        case nua_i_invite:
            if (auto it = sessions_.find(handle); it != sessions_.end()) {
                OnReoffer(it->second, handle, sip);
                return;
            }
            break;
        default:
            break;
    }
    if (handle && nua_event_is_incoming_request(event) && !registrations_.count(handle) &&
        !sessions_.count(handle)) {
        OnUnsolicitedRequest(event, handle, sip);
    }
}

// The STUN servers' refresh and resolution will run here, on the SIP thread,
// once the manager owns them.
void SipCallManager::OnPoll() {}
