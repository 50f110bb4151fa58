#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "appl_event_queue.h"
#include "registry.h"
#include "sdp_profile.h"
#include "sip_call.h"
#include "sip_call_context.h"
#include "sip_call_factory.h"
#include "sip_incoming_invite.h"
#include "sip_manager.h"
#include "sip_media_keep_alive.h"
#include "sip_messages.h"
#include "sip_nat_traversal.h"
#include "sip_outgoing_invite.h"
#include "sip_registration_client.h"
#include "sip_session_end.h"
#include "sip_session_table.h"
#include "sip_session_update.h"
#include "sip_stack.h"
#include "sip_transfer.h"
#include "sip_user.h"

class ApplEventHandler;
class AudioLayer;

// Everything SIP in the engine: the sofia-sip stack on its SIP thread, the
// SIP users and calls, and the queue that carries their events to the
// client. The manager holds the life cycle, the exports' interface and the
// dispatch of the stack's events; each SIP concern (registration, outgoing
// and incoming INVITE, session updates, session end) is a part of its own
// sharing the manager's state through a SipCallContext.
//
// Threads: every public method runs on the client thread. It reads and
// changes the registries under their locks, decides its answer there, and
// hands the stack's part of the work to the SIP thread as a command, so no
// export waits for the network. Stack callbacks run on the SIP thread; the
// sessions and registrations by sofia-sip handle belong to that thread alone.
class SipCallManager final : public SipManager, private SipStack::Listener {
  public:
    struct Settings : SipStack::Settings {
        // The sound device the calls' media plays to and records from; null
        // runs the media on the network only. Must outlive the manager.
        AudioLayer* audio = nullptr;
        // How often a held call's media keeps the NAT bindings of its ports.
        std::chrono::milliseconds mediaKeepAlive = SipMediaKeepAlive::kDefaultPeriod;
    };

    // Starts the stack. A failing start leaves the manager in place but not
    // running: one GeneralFailure event is queued and every operation answers
    // -2 (AddUser -1).
    SipCallManager(ApplEventHandler& handler, const Settings& settings);
    ~SipCallManager() override;

    bool running() const { return running_; }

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

    void addCodec(std::int32_t codec) override { sdp_.addCodec(codec); }
    void clearCodecList() override { sdp_.clearCodecs(); }

    std::int32_t sipPort() const override { return sipPort_; }
    void setRtpAudioPort(std::int32_t port) override;
    void setSdpText(SdpText which, const std::string& text) override { sdp_.setText(which, text); }
    void setSdpAddress(SdpAddress which, std::uint32_t address) override {
        sdp_.setAddress(which, address);
    }
    StunServerList* stunServers() override { return &nat_.servers(); }

  private:
    Result ChangeHold(std::int32_t callId, bool hold);
    // An export's operation on one call or user, under its lock; NotAvailable for
    // an unknown id or a manager that is not running.
    template <typename Op>
    Result OnCall(std::int32_t callId, Op&& op) {
        return running_ ? calls_.with(callId, std::forward<Op>(op)) : Result::NotAvailable;
    }
    template <typename Op>
    Result OnUser(std::int32_t userId, Op&& op) {
        return running_ ? users_.with(userId, [&op](SipUser& user) { return op(user), Result::Ok; })
                        : Result::NotAvailable;
    }

    // SIP thread.
    void OnInviteResponse(int status, nua_handle_t* handle, sip_t const* sip);
    void OnUnsolicitedRequest(nua_t* nua, nua_event_t event, nua_handle_t* handle,
                              sip_t const* sip);
    void OnNuaEvent(nua_t* nua, nua_event_t event, int status, char const* phrase,
                    nua_handle_t* handle, nua_hmagic_t* handleMagic, sip_t const* sip,
                    tagi_t tags[]) override;
    bool OnPoll() override;
    void OnStunDatagram(std::span<const std::uint8_t> datagram, const sockaddr_in& from) override;

    void Post(std::unique_ptr<ApplEvent> event) { eventQueue_->post(std::move(event)); }

    // Declaration order is construction order: the parts after the state
    // they share, and the calls after the factory whose port pool each gives
    // its port back to. The stack's thread, which runs the parts, is stopped
    // before any of them goes.
    std::shared_ptr<ApplEventQueue> eventQueue_;
    SipStack stack_{*this};
    SdpProfile sdp_;
    SipCallFactory factory_;
    Registry<SipUser> users_;
    Registry<std::shared_ptr<SipCall>> calls_;
    SipSessionTable sessions_;
    SipCallContext context_{users_, calls_, sessions_, sdp_, factory_, *eventQueue_};
    SipNatTraversal nat_{context_, eventQueue_};
    SipSessionEnd sessionEnd_{context_, nat_};
    SipRegistrationClient registration_{context_, stack_, nat_};
    SipOutgoingInvite outgoing_{context_, sessionEnd_, nat_};
    SipIncomingInvite incoming_{context_, sessionEnd_, nat_};
    SipSessionUpdate update_{context_, sessionEnd_};
    SipTransfer transfer_{context_, sessionEnd_, outgoing_, update_};
    SipMessages messages_{context_};
    SipMediaKeepAlive keepAlive_;

    std::int32_t sipPort_ = 0;
    std::atomic<bool> running_{false};
};
