#include "iax_call_manager.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "appl_events.h"
#include "engine_log.h"
#include "iax_formats.h"
#include "media/codec_id.h"
#include "object_id_counter.h"

namespace {

constexpr std::int32_t kBusy = 17;
// Long enough for the final frames of the calls just hung up and the
// releases just sent to be answered before the socket closes.
constexpr std::chrono::milliseconds kHangupGrace{300};

void WriteLayerLine(const char* line) {
    EngineLog::Write("iax: %s", line);
}

}  // namespace

IaxCallManager::IaxCallManager(ApplEventHandler& handler, const Settings& settings)
    : eventQueue_(std::make_shared<ApplEventQueue>(handler)),
      media_(std::make_shared<IaxCall::MediaSettings>()),
      bindAddress_(settings.bindAddress),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    media_->audio = settings.audio;
    media_->sendVoice = [this](iax_session* session, std::uint32_t format, const std::uint8_t* data,
                               std::int32_t length, std::int32_t samples) {
        // Voice schedules nothing the event thread must wake for.
        WithLayerQuietly([&] {
            return iax2_send_voice(session, static_cast<int>(format), data, length, samples);
        });
    };
}

IaxCallManager::~IaxCallManager() {
    releaseAll();
    if (wake_ >= 0) close(wake_);
}

void IaxCallManager::WakeEventThread() const {
    const std::uint64_t one = 1;
    // A full counter wakes the thread as well, so a failed write is harmless.
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
}

Result IaxCallManager::bindPort(std::uint16_t port) {
    if (running_) return Result::NotAvailable;
    iax2_set_log_sink(&WriteLayerLine);
    const std::optional<std::uint16_t> bound =
        WithLayer([this, port] { return iax_init(port, bindAddress_.c_str()); });
    if (!bound) {
        EngineLog::Write("iax: cannot bind %s port %u\n", bindAddress_.c_str(), port);
        // The category of a transport failure, as the SIP manager numbers it.
        Post(ApplEvents::GeneralFailure(0, "Cannot create socket or cannot bind it to port"));
        return Result::NotAvailable;
    }
    if (wake_ < 0) {
        WithLayerQuietly([] {
            iax2_shutdown();
            return 0;
        });
        return Result::NotAvailable;
    }
    port_ = *bound;
    EngineLog::Write("iax: UDP socket on %s:%d\n", bindAddress_.c_str(), port_);
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return Result::Ok;
}

void IaxCallManager::releaseAll() {
    if (!running_) return;
    bool sentFinal = false;
    for (const std::int32_t id : calls_.ids())
        sentFinal = callHangup(id) == Result::Ok || sentFinal;
    for (const std::int32_t id : users_.ids()) {
        users_.with(id, [this, &sentFinal](IaxUser& user) {
            if (user.registrationState() != User::Registered) return Result::Ok;
            SendRelease(user);
            sentFinal = true;
            return Result::Ok;
        });
    }
    // The event thread still runs meanwhile: it answers the registrars'
    // challenges to the releases and retransmits what was not acknowledged.
    if (sentFinal) std::this_thread::sleep_for(kHangupGrace);
    Stop();
    WithLayer([] {
        iax2_shutdown();
        return 0;
    });
    iax2_set_log_sink(nullptr);
    for (const std::int32_t id : calls_.ids()) calls_.erase(id);
    for (const std::int32_t id : users_.ids()) users_.erase(id);
    const std::lock_guard lock(sessionsMutex_);
    callSessions_.clear();
    offers_.clear();
    releases_.clear();
    port_ = 0;
}

void IaxCallManager::Stop() {
    running_ = false;
    WakeEventThread();
    if (thread_.joinable()) thread_.join();
}

std::optional<std::int32_t> IaxCallManager::addUser(const UserParameters& parameters) {
    if (!running_) return std::nullopt;
    IaxUser user(NextObjectId().take());
    user.setUserName(parameters.userName);
    user.setPassword(parameters.password);
    user.setHost(parameters.host);
    user.setDomain(parameters.context);
    user.setCallerId(parameters.callerId);
    user.setCallerNumber(parameters.number);
    if (!user.HasUsableTexts()) return std::nullopt;
    const std::int32_t id = user.id();
    users_.insert(id, std::move(user));
    return id;
}

Result IaxCallManager::removeUser(std::int32_t userId) {
    if (!running_) return Result::NotAvailable;
    if (calls_.anyOf([userId](const Call& call) { return call.userId() == userId; })) {
        return Result::NotAvailable;
    }
    const Result answer = users_.with(userId, [this](IaxUser& user) {
        if (user.registrationState() == User::Registered) SendRelease(user);
        return Result::Ok;
    });
    if (answer == Result::Ok) users_.erase(userId);
    return answer;
}

Result IaxCallManager::registerUser(std::int32_t userId) {
    if (!running_) return Result::NotAvailable;
    return users_.with(userId, [this](IaxUser& user) { return SendRegistration(user); });
}

Result IaxCallManager::unregisterUser(std::int32_t userId) {
    if (!running_) return Result::NotAvailable;
    return users_.with(userId, [this](IaxUser& user) {
        if (user.registrationState() != User::Registered) return Result::NotAvailable;
        SendRelease(user);
        return Result::Ok;
    });
}

Result IaxCallManager::addUserCodec(std::int32_t userId, std::int32_t codec) {
    if (!running_) return Result::NotAvailable;
    return users_.with(userId, [codec](IaxUser& user) {
        user.addCodec(codec);
        return Result::Ok;
    });
}

Result IaxCallManager::clearUserCodecList(std::int32_t userId) {
    if (!running_) return Result::NotAvailable;
    return users_.with(userId, [](IaxUser& user) {
        user.clearCodecs();
        return Result::Ok;
    });
}

Result IaxCallManager::setUserEchoCancellation(std::int32_t userId, bool enabled) {
    if (!running_) return Result::NotAvailable;
    return users_.with(userId, [enabled](IaxUser& user) {
        user.setEchoCancellation(enabled ? 1 : 0);
        return Result::Ok;
    });
}

Result IaxCallManager::withCall(std::int32_t callId, const std::function<Result(Call&)>& op) {
    if (!running_) return Result::NotAvailable;
    return calls_.with(callId, [&op](IaxCall& call) { return op(call); });
}

void IaxCallManager::addCodec(std::int32_t codec) {
    // Digits travel as DTMF frames, never as a voice format.
    if (codec == static_cast<std::int32_t>(CrvMedia::CodecId::TelephoneEvent)) return;
    const std::lock_guard lock(codecMutex_);
    codecs_.push_back(codec);
}

void IaxCallManager::clearCodecList() {
    const std::lock_guard lock(codecMutex_);
    codecs_.clear();
}

std::vector<std::int32_t> IaxCallManager::Codecs() const {
    const std::lock_guard lock(codecMutex_);
    return codecs_;
}

std::optional<std::int32_t> IaxCallManager::CallOf(iax_session* session) {
    const std::lock_guard lock(sessionsMutex_);
    const auto it = callSessions_.find(session);
    if (it == callSessions_.end()) return std::nullopt;
    return it->second;
}

Result IaxCallManager::callCreate(std::int32_t userId, const char* destination,
                                  std::int32_t* callId) {
    if (!running_ || destination == nullptr || *destination == '\0') return Result::NotAvailable;
    if (callId == nullptr || !IaxUser::IsDialable(destination)) return Result::InvalidArgument;
    std::string dial;
    std::string callerNumber;
    std::string callerName;
    std::vector<std::int32_t> codecs;
    User* owner = nullptr;
    const Result found = users_.with(userId, [&](IaxUser& user) {
        dial = user.DialString(destination);
        callerNumber = user.callerNumber();
        callerName = user.callerId();
        codecs = user.hasCodecs() ? user.codecs() : Codecs();
        owner = &user;
        return Result::Ok;
    });
    if (found != Result::Ok) return found;
    const std::uint32_t allowed = IaxFormats::FromCodecs(codecs);
    if (allowed == 0) return Result::NotAvailable;
    const std::uint32_t preferred = IaxFormats::FromCodec(codecs.front());

    iax_session* session = WithLayer([] { return iax_session_new(); });
    if (session == nullptr) return Result::NotAvailable;
    const std::int32_t id = NextObjectId().take();
    auto call = std::make_shared<IaxCall>(id, userId, owner, session, media_);
    call->Dial(destination);
    calls_.insert(id, call);
    {
        const std::lock_guard lock(sessionsMutex_);
        callSessions_[session] = id;
    }
    const Iax::Status sent = WithLayer([&] {
        return iax_call(session, callerNumber.c_str(), callerName.c_str(), dial.c_str(),
                        static_cast<int>(preferred), static_cast<int>(allowed));
    });
    if (sent != Iax::Status::kOk) {
        {
            const std::lock_guard lock(sessionsMutex_);
            callSessions_.erase(session);
        }
        calls_.erase(id);
        DestroySession(session);
        return Result::NotAvailable;
    }
    *callId = id;
    Post(ApplEvents::CallCreate(id, userId, destination));
    return Result::Ok;
}

Result IaxCallManager::callRinging(std::int32_t callId) {
    if (!running_) return Result::NotAvailable;
    return calls_.with(callId, [this](IaxCall& call) {
        const Result answer = call.Ringing();
        if (answer == Result::Ok) WithLayer([&] { return iax2_ctl_ringing(call.session()); });
        return answer;
    });
}

Result IaxCallManager::callAccept(std::int32_t callId) {
    if (!running_) return Result::NotAvailable;
    std::int32_t codec = Call::kNoCodec;
    const Result answer = calls_.with(callId, [&](IaxCall& call) {
        const Result accepted = call.Accept();
        if (accepted != Result::Ok) return accepted;
        codec = call.codec();
        WithLayer([&] { return iax2_ctl_answer(call.session()); });
        if (call.holdPending()) {
            call.setHoldPending(false);
            call.Hold();
            WithLayer([&] { return iax2_quelch(call.session(), 1); });
        }
        return Result::Ok;
    });
    if (answer != Result::Ok) return answer;
    Post(ApplEvents::CallCodecNegotiated(callId, codec));
    Post(ApplEvents::CallAccept(callId, false));
    return Result::Ok;
}

Result IaxCallManager::callReject(std::int32_t callId) {
    if (!running_) return Result::NotAvailable;
    iax_session* session = nullptr;
    const Result answer = calls_.with(callId, [&](IaxCall& call) {
        const Result rejected = call.Reject();
        if (rejected == Result::Ok) session = call.session();
        return rejected;
    });
    if (answer != Result::Ok) return answer;
    {
        const std::lock_guard lock(sessionsMutex_);
        callSessions_.erase(session);
    }
    calls_.erase(callId);
    WithLayer([session] {
        iax2_ctl_busy(session);
        iax2_hangup(session, "Busy here", kBusy);
        iax2_destroy_session(session);
        return 0;
    });
    return Result::Ok;
}

Result IaxCallManager::callHangup(std::int32_t callId) {
    if (!running_) return Result::NotAvailable;
    const auto call = calls_.extract(callId);
    if (!call) return Result::NotAvailable;
    iax_session* session = (*call)->session();
    {
        const std::lock_guard lock(sessionsMutex_);
        callSessions_.erase(session);
    }
    Result answer = Result::Ok;
    {
        const std::lock_guard lock((*call)->mutex());
        answer = (*call)->Hangup();
        (*call)->ReleaseMedia();
    }
    WithLayer([session] {
        iax2_hangup(session, "User call hangup", 0);
        iax2_destroy_session(session);
        return 0;
    });
    Post(ApplEvents::CallHangup(callId, kNormalClearing));
    return answer;
}

Result IaxCallManager::callHold(std::int32_t callId) {
    if (!running_) return Result::NotAvailable;
    return calls_.with(callId, [this](IaxCall& call) {
        switch (call.state()) {
            case CallState::Connected:
                call.Hold();
                WithLayer([&] { return iax2_quelch(call.session(), 1); });
                return Result::Ok;
            case CallState::Offered:
            case CallState::Dialling:
            case CallState::LocalRinging:
            case CallState::RemoteRinging:
            case CallState::EarlyMedia:
                call.setHoldPending(true);
                return Result::Ok;
            default:
                return Result::NotAvailable;
        }
    });
}

Result IaxCallManager::callUnhold(std::int32_t callId) {
    if (!running_) return Result::NotAvailable;
    return calls_.with(callId, [this](IaxCall& call) {
        if (call.holdPending()) {
            call.setHoldPending(false);
            return Result::Ok;
        }
        const Result answer = call.Unhold();
        if (answer == Result::Ok) WithLayer([&] { return iax2_unquelch(call.session()); });
        return answer;
    });
}

Result IaxCallManager::callSendDtmf(std::int32_t callId, std::int32_t digit) {
    if (!running_) return Result::NotAvailable;
    if (digit < 0 || digit >= static_cast<std::int32_t>(IaxCall::kDtmfDigits.size())) {
        return Result::NotAvailable;
    }
    return calls_.with(callId, [this, digit](IaxCall& call) {
        if (call.state() != CallState::Connected) return Result::NotAvailable;
        return WithLayer([&] {
                   return iax2_send_dtmf(call.session(),
                                         IaxCall::kDtmfDigits[static_cast<std::size_t>(digit)]);
               }) == Iax::Status::kOk
                   ? Result::Ok
                   : Result::NotAvailable;
    });
}

Result IaxCallManager::unattendedTransfer(std::int32_t callId, const char* target) {
    if (!running_) return Result::NotAvailable;
    if (target == nullptr || !IaxUser::IsDialable(target)) return Result::NotAvailable;
    return calls_.with(callId, [this, target](IaxCall& call) {
        const Result answer = call.Transfer(target);
        if (answer == Result::Ok) WithLayer([&] { return iax2_transfer(call.session(), target); });
        return answer;
    });
}

Result IaxCallManager::attendedTransfer(std::int32_t callId, std::int32_t secondCallId) {
    if (!running_ || callId == secondCallId) return Result::NotAvailable;
    const auto transferable = [](const IaxCall& call) {
        const CallState state = call.state();
        return state == CallState::EarlyMedia || state == CallState::Connected ||
               state == CallState::OnHold;
    };
    // Exports come from the client thread alone and the event thread holds
    // one call's lock at a time, so holding both calls' locks here is safe.
    return calls_.with(callId, [&](IaxCall& first) {
        return calls_.with(secondCallId, [&](IaxCall& second) {
            if (!transferable(first) || !transferable(second) || first.codec() != second.codec()) {
                return Result::NotAvailable;
            }
            for (IaxCall* call : {&first, &second}) {
                if (call->state() == CallState::OnHold && call->Unhold() == Result::Ok) {
                    WithLayer([&] { return iax2_unquelch(call->session()); });
                }
            }
            if (WithLayer([&] { return iax2_setup_transfer(first.session(), second.session()); }) !=
                Iax::Status::kOk) {
                return Result::NotAvailable;
            }
            first.TransferHold();
            second.TransferHold();
            first.setTransferPartner(secondCallId);
            second.setTransferPartner(callId);
            return Result::Ok;
        });
    });
}

Result IaxCallManager::callOpenFile(std::int32_t callId, const char* fileName, std::int32_t mode) {
    if (!running_) return Result::NotAvailable;
    return calls_.with(callId,
                       [fileName, mode](IaxCall& call) { return call.OpenFile(fileName, mode); });
}

Result IaxCallManager::callStartRecord(std::int32_t callId) {
    if (!running_) return Result::NotAvailable;
    return calls_.with(callId, [](IaxCall& call) { return call.StartRecord(); });
}

Result IaxCallManager::callStopRecord(std::int32_t callId) {
    if (!running_) return Result::NotAvailable;
    return calls_.with(callId, [](IaxCall& call) { return call.StopRecord(); });
}

Result IaxCallManager::callCloseFile(std::int32_t callId) {
    if (!running_) return Result::NotAvailable;
    return calls_.with(callId, [](IaxCall& call) { return call.CloseFile(); });
}
