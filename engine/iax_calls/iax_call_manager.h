#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "appl_event_queue.h"
#include "iax_api.h"
#include "iax_call.h"
#include "iax_manager.h"
#include "iax_user.h"
#include "registry.h"

class ApplEventHandler;
class AudioLayer;

// Everything IAX2 in the engine: the process-wide protocol layer (one
// socket), the event thread that drains it, the IAX users with their
// registrations and the IAX calls with their media.
//
// Threads and locks: public methods run on the client thread; the event
// thread handles the layer's events; the calls' media threads send voice.
// The protocol layer has no lock of its own, so the manager holds one lock,
// the layer lock, around every call into it. The event thread sleeps on the
// layer's socket until a datagram, the layer's next scheduled work or its own
// housekeeping; another thread that used the layer wakes it (voice excepted),
// since what it did may have scheduled earlier work. Locks are taken in one order:
// a registry's lock (users) or a call's lock, then the layer lock, then the
// sessions lock (a release is filed under the layer lock, so that its
// answer cannot come first). Nothing that waits for another thread
// (stopping media) runs under the layer lock. Only one manager per
// process may have a bound port, as the layer is the process's.
class IaxCallManager final : public IaxManager {
  public:
    struct Settings {
        // The sound device the calls' media plays to and records from; null
        // runs the media on the network only. Must outlive the manager.
        AudioLayer* audio = nullptr;
        // The IPv4 address the IAX2 socket binds, the SIP side's one.
        std::string bindAddress = "0.0.0.0";
    };

    static constexpr std::int32_t kNormalClearing = 16;
    static constexpr std::int32_t kCallRejected = 21;
    static constexpr std::int32_t kTimerExpiry = 102;

    IaxCallManager(ApplEventHandler& handler, const Settings& settings);
    ~IaxCallManager() override;

    // Binds the port (4569 for 0), raised while taken, on the settings'
    // address, writes the bound address and port into the engine log and
    // starts the event thread. A port that cannot be bound queues one
    // GeneralFailure event and answers NotAvailable; every operation then
    // answers NotAvailable (AddUser none).
    Result bindPort(std::uint16_t port) override;
    void releaseAll() override;
    // The bound port; 0 when not running.
    int port() const { return port_; }

    std::shared_ptr<ApplEventQueue> eventQueue() override { return eventQueue_; }

    std::optional<std::int32_t> addUser(const UserParameters& parameters) override;
    Result removeUser(std::int32_t userId) override;
    Result registerUser(std::int32_t userId) override;
    Result unregisterUser(std::int32_t userId) override;
    Result addUserCodec(std::int32_t userId, std::int32_t codec) override;
    Result clearUserCodecList(std::int32_t userId) override;
    Result setUserEchoCancellation(std::int32_t userId, bool enabled) override;

    Result callCreate(std::int32_t userId, const char* destination, std::int32_t* callId) override;
    Result callRinging(std::int32_t callId) override;
    Result callAccept(std::int32_t callId) override;
    Result callReject(std::int32_t callId) override;
    Result callHold(std::int32_t callId) override;
    Result callUnhold(std::int32_t callId) override;
    Result callHangup(std::int32_t callId) override;
    Result callSendDtmf(std::int32_t callId, std::int32_t digit) override;
    Result unattendedTransfer(std::int32_t callId, const char* target) override;
    Result attendedTransfer(std::int32_t callId, std::int32_t secondCallId) override;
    Result callOpenFile(std::int32_t callId, const char* fileName, std::int32_t mode) override;
    Result callStartRecord(std::int32_t callId) override;
    Result callStopRecord(std::int32_t callId) override;
    Result callCloseFile(std::int32_t callId) override;
    Result withCall(std::int32_t callId, const std::function<Result(Call&)>& op) override;

    void addCodec(std::int32_t codec) override;
    void clearCodecList() override;

  private:
    // An incoming call waiting for its caller's answer to a challenge.
    struct Offer {
        std::int32_t userId = -1;
        std::uint32_t format = 0;
        std::uint32_t capability = 0;
        std::string remote;
        std::chrono::steady_clock::time_point since;
    };
    // A caller that never answers the challenge is refused after this.
    static constexpr std::chrono::seconds kChallengeLimit{10};
    using EventHandler = void (IaxCallManager::*)(const iax_event&);
    struct EventRow {
        Iax::EventType type;
        EventHandler handler;
    };
    static const EventRow kEventHandlers[];

    template <typename Op>
    auto WithLayerQuietly(Op&& op) {
        const std::lock_guard lock(layerMutex_);
        return op();
    }
    template <typename Op>
    auto WithLayer(Op&& op) {
        auto result = WithLayerQuietly(std::forward<Op>(op));
        if (std::this_thread::get_id() != eventThread_.load()) WakeEventThread();
        return result;
    }
    void WakeEventThread() const;
    // Runs op on the call of a session under the call's lock; NotAvailable
    // without one.
    template <typename Op>
    Result WithCall(iax_session* session, Op&& op) {
        const std::optional<std::int32_t> id = CallOf(session);
        return id ? calls_.with(*id, std::forward<Op>(op)) : Result::NotAvailable;
    }
    std::optional<std::int32_t> CallOf(iax_session* session);
    void DestroySession(iax_session* session) {
        WithLayer([session] {
            iax2_destroy_session(session);
            return 0;
        });
    }
    std::vector<std::int32_t> Codecs() const;
    void Post(std::unique_ptr<ApplEvent> event) { eventQueue_->post(std::move(event)); }
    void Stop();

    // Registration (iax_call_manager_registration.cpp), under the users lock.
    Result SendRegistration(IaxUser& user);
    void SendRelease(IaxUser& user);
    void RefreshRegistrations();
    // The user whose registration request is session.
    std::optional<std::int32_t> RegisteringUser(iax_session* session);
    // Ends a release: the user is told it is unregistered.
    bool FinishRelease(iax_session* session);
    // Ends a refused or unanswered registration with its cause.
    bool FailRegistration(iax_session* session, std::int32_t cause);

    // The event thread (iax_call_manager_events.cpp).
    void Run();
    void Handle(const iax_event& event);
    void OnConnect(const iax_event& event);
    void OnAuthReply(const iax_event& event);
    // Chooses the codec of an offered call and accepts it, or refuses it.
    void TakeOffer(iax_session* session, const Offer& offer);
    // Forgets an offer whose caller gave up before answering the challenge.
    bool DropOffer(iax_session* session);
    void ExpireOffers();
    void OnAccept(const iax_event& event);
    void OnRinging(const iax_event& event);
    void OnAnswer(const iax_event& event);
    void OnVoice(const iax_event& event);
    void OnHangup(const iax_event& event);
    void OnReject(const iax_event& event);
    void OnTimeout(const iax_event& event);
    void OnDtmf(const iax_event& event);
    void OnQuelch(const iax_event& event);
    void OnUnquelch(const iax_event& event);
    void OnRegAck(const iax_event& event);
    void OnRegReject(const iax_event& event);
    void OnText(const iax_event& event);
    void OnUrl(const iax_event& event);
    void OnTransferReady(const iax_event& event);
    void OnTransferRejected(const iax_event& event);
    // Refuses a NEW the engine will not take, and forgets its session.
    void Refuse(iax_session* session, const char* text, int cause);
    // Takes the call of session out of the registry, ends it, lets its
    // session go and queues what the client is told; false without a call.
    bool EndCall(iax_session* session, std::unique_ptr<ApplEvent> told);

    std::shared_ptr<ApplEventQueue> eventQueue_;
    std::shared_ptr<IaxCall::MediaSettings> media_;
    std::string bindAddress_;

    std::mutex layerMutex_;
    Registry<IaxUser> users_;
    Registry<std::shared_ptr<IaxCall>> calls_;
    // Call sessions to call ids, offers being authenticated, and releases
    // in flight to user ids.
    std::mutex sessionsMutex_;
    std::map<iax_session*, std::int32_t> callSessions_;
    std::map<iax_session*, Offer> offers_;
    std::map<iax_session*, std::int32_t> releases_;
    mutable std::mutex codecMutex_;
    std::vector<std::int32_t> codecs_;

    int port_ = 0;
    std::atomic<bool> running_{false};
    // An eventfd that ends the event thread's sleep.
    int wake_ = -1;
    std::atomic<std::thread::id> eventThread_{};
    std::thread thread_;
};
