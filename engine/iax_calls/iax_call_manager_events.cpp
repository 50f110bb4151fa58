#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "appl_events.h"
#include "engine_log.h"
#include "iax_call_manager.h"
#include "iax_formats.h"
#include "object_id_counter.h"

namespace {

// Registration refreshes and expired offers are looked at this often.
constexpr std::chrono::milliseconds kHousekeepingPeriod{500};
constexpr std::int32_t kUnallocatedNumber = 1;
constexpr int kMd5Method = 2;
constexpr std::uint32_t kOfferedAes128 = 1;

std::int32_t CauseOf(const iax_event& event, std::int32_t fallback) {
    return static_cast<std::int32_t>(event.ies.Number(Iax::kIeCauseCode, fallback));
}

}  // namespace

const IaxCallManager::EventRow IaxCallManager::kEventHandlers[] = {
    {Iax::kEventConnect, &IaxCallManager::OnConnect},
    {Iax::kEventAuthReply, &IaxCallManager::OnAuthReply},
    {Iax::kEventAccept, &IaxCallManager::OnAccept},
    {Iax::kEventRinging, &IaxCallManager::OnRinging},
    {Iax::kEventAnswer, &IaxCallManager::OnAnswer},
    {Iax::kEventVoice, &IaxCallManager::OnVoice},
    {Iax::kEventHangup, &IaxCallManager::OnHangup},
    {Iax::kEventReject, &IaxCallManager::OnReject},
    {Iax::kEventTimeout, &IaxCallManager::OnTimeout},
    {Iax::kEventDtmf, &IaxCallManager::OnDtmf},
    {Iax::kEventQuelch, &IaxCallManager::OnQuelch},
    {Iax::kEventUnquelch, &IaxCallManager::OnUnquelch},
    {Iax::kEventRegAck, &IaxCallManager::OnRegAck},
    {Iax::kEventRegReject, &IaxCallManager::OnRegReject},
    {Iax::kEventText, &IaxCallManager::OnText},
    {Iax::kEventUrl, &IaxCallManager::OnUrl},
    {Iax::kEventTransferReady, &IaxCallManager::OnTransferReady},
    {Iax::kEventTransferRejected, &IaxCallManager::OnTransferRejected},
};

void IaxCallManager::Run() {
    eventThread_ = std::this_thread::get_id();
    using Clock = std::chrono::steady_clock;
    auto housekeeping = Clock::now() + kHousekeepingPeriod;
    pollfd waits[] = {{WithLayer([] { return iax2_socket_fd(); }), POLLIN, 0}, {wake_, POLLIN, 0}};
    while (running_) {
        for (;;) {
            iax_event* event = WithLayer([] { return iax2_get_event(0); });
            if (event == nullptr) break;
            Handle(*event);
            WithLayer([event] {
                iax_event_free(event);
                return 0;
            });
        }
        if (Clock::now() >= housekeeping) {
            RefreshRegistrations();
            ExpireOffers();
            housekeeping = Clock::now() + kHousekeepingPeriod;
        }
        auto timeoutMs =
            std::chrono::ceil<std::chrono::milliseconds>(housekeeping - Clock::now()).count();
        if (const int idleMs = WithLayer([] { return iax2_idle_ms(); }); idleMs >= 0)
            timeoutMs = std::min<decltype(timeoutMs)>(timeoutMs, idleMs);
        if (poll(waits, std::size(waits),
                 static_cast<int>(std::max<decltype(timeoutMs)>(timeoutMs, 0))) > 0 &&
            (waits[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
        }
    }
}

void IaxCallManager::Handle(const iax_event& event) {
    for (const EventRow& row : kEventHandlers) {
        if (row.type == event.type) return (this->*row.handler)(event);
    }
}

void IaxCallManager::Refuse(iax_session* session, const char* text, int cause) {
    WithLayer([&] {
        iax2_reject(session, text, cause);
        iax2_destroy_session(session);
        return 0;
    });
}

void IaxCallManager::OnConnect(const iax_event& event) {
    const std::string called = event.ies.String(Iax::kIeCalledNumber);
    Offer offer;
    std::string secret;
    const bool known = users_.anyOf([&](const IaxUser& user) {
        if (user.userName() != called) return false;
        offer.userId = user.id();
        secret = user.password();
        return true;
    });
    // A call for nobody here is refused at once, so its session does not
    // linger and the caller is not left ringing.
    if (!known) {
        EngineLog::Write("iax: call for unknown number \"%s\" refused\n", called.c_str());
        Refuse(event.session, "No such number", kUnallocatedNumber);
        return;
    }
    offer.format = event.format;
    offer.capability = event.ies.Number(Iax::kIeCapability);
    offer.remote = event.ies.String(Iax::kIeCallingNumber);
    if (offer.remote.empty()) offer.remote = "anonymous";
    if (secret.empty()) {
        TakeOffer(event.session, offer);
        return;
    }
    // An account with a secret takes only callers who prove they know it;
    // a caller that offers AES gets its call encrypted with it.
    const bool encrypt = (event.ies.Number(Iax::kIeEncryption) & kOfferedAes128) != 0;
    const Iax::Status asked = WithLayer([&] {
        return iax2_auth_request(event.session, kMd5Method, secret.c_str(), encrypt ? 1 : 0);
    });
    if (asked != Iax::Status::kOk) {
        Refuse(event.session, "Authentication failed", kCallRejected);
        return;
    }
    offer.since = std::chrono::steady_clock::now();
    const std::lock_guard lock(sessionsMutex_);
    offers_[event.session] = std::move(offer);
}

void IaxCallManager::ExpireOffers() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<iax_session*> expired;
    {
        const std::lock_guard lock(sessionsMutex_);
        for (auto it = offers_.begin(); it != offers_.end();) {
            if (now - it->second.since < kChallengeLimit) {
                ++it;
                continue;
            }
            expired.push_back(it->first);
            it = offers_.erase(it);
        }
    }
    for (iax_session* session : expired) Refuse(session, "Authentication failed", kCallRejected);
}

void IaxCallManager::OnAuthReply(const iax_event& event) {
    std::optional<Offer> offer;
    {
        const std::lock_guard lock(sessionsMutex_);
        const auto it = offers_.find(event.session);
        if (it == offers_.end()) return;
        offer = std::move(it->second);
        offers_.erase(it);
    }
    if (!event.authenticated) {
        EngineLog::Write("iax: caller failed the challenge of user %d\n", offer->userId);
        Refuse(event.session, "Authentication failed", kCallRejected);
        return;
    }
    TakeOffer(event.session, *offer);
}

void IaxCallManager::TakeOffer(iax_session* session, const Offer& offer) {
    std::vector<std::int32_t> codecs;
    User* owner = nullptr;
    users_.with(offer.userId, [&](IaxUser& user) {
        codecs = user.hasCodecs() ? user.codecs() : Codecs();
        owner = &user;
        return Result::Ok;
    });
    if (owner == nullptr) {
        Refuse(session, "No such number", kUnallocatedNumber);
        return;
    }
    const std::uint32_t format =
        IaxFormats::ChooseIncoming(offer.format, offer.capability, IaxFormats::FromCodecs(codecs));
    if (format == 0) {
        Refuse(session, "No supported codec found", kCallRejected);
        return;
    }
    const std::int32_t id = NextObjectId().take();
    const std::int32_t codec = IaxFormats::ToCodec(format);
    auto call = std::make_shared<IaxCall>(id, offer.userId, owner, session, media_);
    call->Offer(offer.remote.c_str());
    call->setCodec(codec);
    calls_.insert(id, call);
    {
        const std::lock_guard lock(sessionsMutex_);
        callSessions_[session] = id;
    }
    WithLayer([&] { return iax2_accept(session, static_cast<int>(format)); });
    Post(ApplEvents::CallCreated(id, offer.userId, offer.remote));
    Post(ApplEvents::CallCodecNegotiated(id, codec));
}

void IaxCallManager::OnAccept(const iax_event& event) {
    std::int32_t id = -1;
    std::int32_t codec = Call::kNoCodec;
    WithCall(event.session, [&](IaxCall& call) {
        codec = IaxFormats::ToCodec(event.format);
        call.setCodec(codec);
        id = call.callId();
        return Result::Ok;
    });
    if (id >= 0) Post(ApplEvents::CallCodecNegotiated(id, codec));
}

void IaxCallManager::OnRinging(const iax_event& event) {
    std::int32_t id = -1;
    WithCall(event.session, [&](IaxCall& call) {
        if (call.RemoteRinging() == Result::Ok) id = call.callId();
        return Result::Ok;
    });
    if (id >= 0) Post(ApplEvents::CallRinging(id));
}

void IaxCallManager::OnAnswer(const iax_event& event) {
    std::int32_t id = -1;
    WithCall(event.session, [&](IaxCall& call) {
        if (call.Answered() != Result::Ok) return Result::Ok;
        id = call.callId();
        if (call.holdPending()) {
            call.setHoldPending(false);
            call.Hold();
            WithLayer([&] { return iax2_quelch(call.session(), 1); });
        }
        return Result::Ok;
    });
    if (id >= 0) Post(ApplEvents::CallAccept(id, true));
}

void IaxCallManager::OnVoice(const iax_event& event) {
    std::int32_t earlyMediaCall = -1;
    std::int32_t codec = Call::kNoCodec;
    WithCall(event.session, [&](IaxCall& call) {
        const CallState state = call.state();
        if (state == CallState::Dialling || state == CallState::RemoteRinging) {
            // Voice before the answer: the peer plays its own ringback or
            // announcement, in the format it sends.
            if (call.codec() == Call::kNoCodec) call.setCodec(IaxFormats::ToCodec(event.format));
            if (call.EarlyMedia() == Result::Ok) {
                earlyMediaCall = call.callId();
                codec = call.codec();
            }
        }
        const CallState now = call.state();
        if (now == CallState::EarlyMedia || now == CallState::Connected) {
            call.DeliverVoice(event.data.data(), event.data.size(), event.timestamp);
        }
        return Result::Ok;
    });
    if (earlyMediaCall >= 0) Post(ApplEvents::EarlyMedia(earlyMediaCall, codec));
}

bool IaxCallManager::EndCall(iax_session* session, std::unique_ptr<ApplEvent> told) {
    std::optional<std::int32_t> id;
    {
        const std::lock_guard lock(sessionsMutex_);
        const auto it = callSessions_.find(session);
        if (it == callSessions_.end()) return false;
        id = it->second;
        callSessions_.erase(it);
    }
    if (auto call = calls_.extract(*id)) {
        const std::lock_guard lock((*call)->mutex());
        (*call)->Hangup();
        (*call)->ReleaseMedia();
    }
    DestroySession(session);
    Post(std::move(told));
    return true;
}

void IaxCallManager::OnHangup(const iax_event& event) {
    if (const std::optional<std::int32_t> id = CallOf(event.session)) {
        EndCall(event.session, ApplEvents::CallHangup(*id, CauseOf(event, kNormalClearing)));
        return;
    }
    DropOffer(event.session);
}

void IaxCallManager::OnReject(const iax_event& event) {
    if (const std::optional<std::int32_t> id = CallOf(event.session)) {
        EndCall(event.session, ApplEvents::CallReject(*id, CauseOf(event, kCallRejected)));
        return;
    }
    DropOffer(event.session);
}

void IaxCallManager::OnTimeout(const iax_event& event) {
    if (const std::optional<std::int32_t> id = CallOf(event.session)) {
        EndCall(event.session, ApplEvents::CallFailure(*id, kTimerExpiry));
        return;
    }
    if (DropOffer(event.session) || FinishRelease(event.session)) return;
    FailRegistration(event.session, kTimerExpiry);
}

bool IaxCallManager::DropOffer(iax_session* session) {
    {
        const std::lock_guard lock(sessionsMutex_);
        if (offers_.erase(session) == 0) return false;
    }
    DestroySession(session);
    return true;
}

void IaxCallManager::OnDtmf(const iax_event& event) {
    const std::size_t digit = IaxCall::kDtmfDigits.find(static_cast<char>(event.subclass));
    const std::optional<std::int32_t> id = CallOf(event.session);
    if (!id || event.subclass > 0x7f || digit == std::string_view::npos) return;
    Post(ApplEvents::CallRecvDTMF(*id, static_cast<std::uint8_t>(digit)));
}

void IaxCallManager::OnQuelch(const iax_event& event) {
    WithCall(event.session, [](IaxCall& call) { return call.Hold(); });
}

void IaxCallManager::OnUnquelch(const iax_event& event) {
    WithCall(event.session, [](IaxCall& call) { return call.Unhold(); });
}

void IaxCallManager::OnText(const iax_event& event) {
    if (const std::optional<std::int32_t> id = CallOf(event.session)) {
        Post(ApplEvents::CallRecvText(*id, std::string(event.data.begin(), event.data.end())));
    }
}

void IaxCallManager::OnUrl(const iax_event& event) {
    if (const std::optional<std::int32_t> id = CallOf(event.session)) {
        Post(ApplEvents::CallRecvURL(*id, std::string(event.data.begin(), event.data.end())));
    }
}

void IaxCallManager::OnTransferReady(const iax_event& event) {
    const std::optional<std::int32_t> id = CallOf(event.session);
    if (!id) return;
    std::int32_t partner = -1;
    calls_.with(*id, [&](IaxCall& call) {
        partner = call.transferPartner();
        return Result::Ok;
    });
    iax_session* partnerSession = nullptr;
    calls_.with(partner, [&](IaxCall& call) {
        partnerSession = call.session();
        return Result::Ok;
    });
    if (partnerSession == nullptr) return;
    WithLayer([&] {
        iax2_txrel(event.session);
        iax2_txrel(partnerSession);
        return 0;
    });
    // The two peers talk to each other now: both calls leave this engine.
    EndCall(event.session, ApplEvents::CallTransferSucceeded(*id));
    EndCall(partnerSession, ApplEvents::CallTransferSucceeded(partner));
}

void IaxCallManager::OnTransferRejected(const iax_event& event) {
    const std::optional<std::int32_t> id = CallOf(event.session);
    if (!id) return;
    std::int32_t partner = -1;
    const auto resume = [this](IaxCall& call) {
        if (call.state() != CallState::Transferring) return Result::NotAvailable;
        call.setTransferPartner(-1);
        // Back to the state the transfer left, with its media.
        return call.Unhold();
    };
    const Result resumed = calls_.with(*id, [&](IaxCall& call) {
        partner = call.transferPartner();
        return resume(call);
    });
    // Both legs may refuse; the first refusal has resumed both calls.
    if (resumed != Result::Ok) return;
    Post(ApplEvents::CallTransferFailure(*id, kCallRejected));
    if (calls_.with(partner, resume) == Result::Ok) {
        Post(ApplEvents::CallTransferFailure(partner, kCallRejected));
    }
}
