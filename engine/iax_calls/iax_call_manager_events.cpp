#include "appl_events.h"
#include "engine_log.h"
#include "iax_call_manager.h"
#include "iax_formats.h"
#include "object_id_counter.h"

namespace {

constexpr std::chrono::milliseconds kRoundPeriod{5};
constexpr int kRoundsPerRefresh = 100;
constexpr std::int32_t kUnallocatedNumber = 1;

std::int32_t CauseOf(const iax_event& event, std::int32_t fallback) {
    return static_cast<std::int32_t>(event.ies.Number(Iax::kIeCauseCode, fallback));
}

}  // namespace

const IaxCallManager::EventRow IaxCallManager::kEventHandlers[] = {
    {Iax::kEventConnect, &IaxCallManager::OnConnect},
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
};

void IaxCallManager::Run() {
    int rounds = 0;
    std::unique_lock stop(stopMutex_);
    while (running_) {
        stop.unlock();
        for (;;) {
            iax_event* event = WithLayer([] { return iax2_get_event(0); });
            if (event == nullptr) break;
            Handle(*event);
            WithLayer([event] {
                iax_event_free(event);
                return 0;
            });
        }
        if (++rounds % kRoundsPerRefresh == 0) RefreshRegistrations();
        stop.lock();
        stopped_.wait_for(stop, kRoundPeriod, [this] { return !running_; });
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
    std::optional<std::int32_t> userId;
    std::vector<std::int32_t> codecs;
    User* owner = nullptr;
    users_.anyOf([&](const IaxUser& user) {
        if (user.userName() != called) return false;
        userId = user.id();
        return true;
    });
    if (userId) {
        users_.with(*userId, [&](IaxUser& user) {
            codecs = user.hasCodecs() ? user.codecs() : Codecs();
            owner = &user;
            return 0;
        });
    }
    // A call for nobody here is refused at once, so its session does not
    // linger and the caller is not left ringing.
    if (!userId || owner == nullptr) {
        EngineLog::Write("iax: call for unknown number \"%s\" refused\n", called.c_str());
        Refuse(event.session, "No such number", kUnallocatedNumber);
        return;
    }
    const std::uint32_t format = IaxFormats::ChooseIncoming(
        event.format, event.ies.Number(Iax::kIeCapability), IaxFormats::FromCodecs(codecs));
    if (format == 0) {
        Refuse(event.session, "No supported codec found", kCallRejected);
        return;
    }
    std::string remote = event.ies.String(Iax::kIeCallingNumber);
    if (remote.empty()) remote = "anonymous";
    const std::int32_t id = NextObjectId().take();
    const std::int32_t codec = IaxFormats::ToCodec(format);
    auto call = std::make_shared<IaxCall>(id, *userId, owner, event.session, media_);
    call->Offer(remote.c_str());
    call->setCodec(codec);
    calls_.insert(id, call);
    {
        const std::lock_guard lock(sessionsMutex_);
        callSessions_[event.session] = id;
    }
    WithLayer([&] { return iax2_accept(event.session, static_cast<int>(format)); });
    Post(ApplEvents::CallCreated(id, *userId, remote));
    Post(ApplEvents::CallCodecNegotiated(id, codec));
}

void IaxCallManager::OnAccept(const iax_event& event) {
    std::int32_t id = -1;
    std::int32_t codec = Call::kNoCodec;
    WithCall(event.session, [&](IaxCall& call) {
        codec = IaxFormats::ToCodec(event.format);
        call.setCodec(codec);
        id = call.callId();
        return 0;
    });
    if (id >= 0) Post(ApplEvents::CallCodecNegotiated(id, codec));
}

void IaxCallManager::OnRinging(const iax_event& event) {
    std::int32_t id = -1;
    WithCall(event.session, [&](IaxCall& call) {
        if (call.RemoteRinging() == 0) id = call.callId();
        return 0;
    });
    if (id >= 0) Post(ApplEvents::CallRinging(id));
}

void IaxCallManager::OnAnswer(const iax_event& event) {
    std::int32_t id = -1;
    WithCall(event.session, [&](IaxCall& call) {
        if (call.Answered() != 0) return 0;
        id = call.callId();
        if (call.holdPending()) {
            call.setHoldPending(false);
            call.Hold();
            WithLayer([&] { return iax2_quelch(call.session(), 1); });
        }
        return 0;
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
            if (call.EarlyMedia() == 0) {
                earlyMediaCall = call.callId();
                codec = call.codec();
            }
        }
        const CallState now = call.state();
        if (now == CallState::EarlyMedia || now == CallState::Connected) {
            call.DeliverVoice(event.data.data(), event.data.size(), event.timestamp);
        }
        return 0;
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
    WithLayer([session] {
        iax2_destroy_session(session);
        return 0;
    });
    Post(std::move(told));
    return true;
}

void IaxCallManager::OnHangup(const iax_event& event) {
    const std::optional<std::int32_t> id = CallOf(event.session);
    if (id) EndCall(event.session, ApplEvents::CallHangup(*id, CauseOf(event, kNormalClearing)));
}

void IaxCallManager::OnReject(const iax_event& event) {
    const std::optional<std::int32_t> id = CallOf(event.session);
    if (id) EndCall(event.session, ApplEvents::CallReject(*id, CauseOf(event, kCallRejected)));
}

void IaxCallManager::OnTimeout(const iax_event& event) {
    if (const std::optional<std::int32_t> id = CallOf(event.session)) {
        EndCall(event.session, ApplEvents::CallFailure(*id, kTimerExpiry));
        return;
    }
    if (!FinishRelease(event.session)) FailRegistration(event.session, kTimerExpiry);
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
