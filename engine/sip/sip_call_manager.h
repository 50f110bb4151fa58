#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "appl_event_queue.h"
#include "registry.h"
#include "sdp_profile.h"
#include "sip_call.h"
#include "sip_call_context.h"
#include "sip_call_factory.h"
#include "sip_incoming_invite.h"
#include "sip_manager.h"
#include "sip_messages.h"
#include "sip_outgoing_invite.h"
#include "sip_registration_client.h"
#include "sip_session_end.h"
#include "sip_session_table.h"
#include "sip_session_update.h"
#include "sip_stack.h"
#include "sip_stun_channel.h"
#include "sip_transfer.h"
#include "sip_user.h"
#include "stun_server_list.h"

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
    };

    // Starts the stack. A failing start leaves the manager in place but not
    // running: one GeneralFailure event is queued and every operation answers
    // -2 (AddUser -1).
    SipCallManager(ApplEventHandler& handler, const Settings& settings);
    ~SipCallManager() override;

    bool running() const { return running_; }

    std::shared_ptr<ApplEventQueue> eventQueue() override { return eventQueue_; }

    std::int32_t addUser(const UserParameters& parameters) override;
    int removeUser(std::int32_t userId) override;
    int registerUser(std::int32_t userId) override;
    int unregisterUser(std::int32_t userId) override;
    int addUserCodec(std::int32_t userId, std::int32_t codec) override;
    int clearUserCodecList(std::int32_t userId) override;
    int setUserEchoCancellation(std::int32_t userId, bool enabled) override;

    int callCreate(std::int32_t userId, const char* destination, std::int32_t* callId) override;
    int callRinging(std::int32_t callId) override;
    int callAccept(std::int32_t callId) override;
    int callReject(std::int32_t callId) override;
    int callHold(std::int32_t callId) override;
    int callUnhold(std::int32_t callId) override;
    int callHangup(std::int32_t callId) override;
    int callSendDtmf(std::int32_t callId, std::int32_t digit) override;
    int unattendedTransfer(std::int32_t callId, const char* target) override;
    int attendedTransfer(std::int32_t callId, std::int32_t secondCallId) override;
    int callOpenFile(std::int32_t callId, const char* fileName, std::int32_t mode) override;
    int callStartRecord(std::int32_t callId) override;
    int callStopRecord(std::int32_t callId) override;
    int callCloseFile(std::int32_t callId) override;
    int withCall(std::int32_t callId, const std::function<int(Call&)>& op) override;

    void addCodec(std::int32_t codec) override { sdp_.addCodec(codec); }
    void clearCodecList() override { sdp_.clearCodecs(); }

    std::int32_t sipPort() const override { return sipPort_; }
    void setRtpAudioPort(std::int32_t port) override;
    void setSdpText(SdpText which, const std::string& text) override { sdp_.setText(which, text); }
    void setSdpAddress(SdpAddress which, std::uint32_t address) override {
        sdp_.setAddress(which, address);
    }
    StunServerList* stunServers() override { return stun_.get(); }

  private:
    int ChangeHold(std::int32_t callId, bool hold);
    // Client thread: unregisters a registered user, else drops its usage.
    void ReleaseRegistration(std::int32_t userId, bool registered, bool remove);

    // SIP thread.
    void OnInviteResponse(int status, nua_handle_t* handle, sip_t const* sip);
    void OnUnsolicitedRequest(nua_event_t event, nua_handle_t* handle, sip_t const* sip);
    void OnNuaEvent(nua_t* nua, nua_event_t event, int status, char const* phrase,
                    nua_handle_t* handle, nua_hmagic_t* handleMagic, sip_t const* sip,
                    tagi_t tags[]) override;
    bool OnPoll() override;
    void OnStunDatagram(std::span<const std::uint8_t> datagram, const sockaddr_in& from) override;
    std::unique_ptr<StunServerList> MakeStunServers();
    // The public pair the user's STUN server reports for the SIP port, as the
    // contact of the user's requests.
    void AddPublicContact(std::int32_t userId, SipUser::Profile& profile) const;

    void Post(std::unique_ptr<ApplEvent> event) { eventQueue_->post(std::move(event)); }

    // Declaration order is construction order: the parts after the state
    // they share, and the calls after the factory whose port pool each gives
    // its port back to.
    std::shared_ptr<ApplEventQueue> eventQueue_;
    SdpProfile sdp_;
    SipCallFactory factory_;
    Registry<SipUser> users_;
    Registry<std::shared_ptr<SipCall>> calls_;
    SipSessionTable sessions_;
    SipCallContext context_{users_, calls_, sessions_, sdp_, factory_, *eventQueue_};
    SipSessionEnd sessionEnd_{context_};
    SipRegistrationClient registration_{context_};
    SipOutgoingInvite outgoing_{context_, sessionEnd_};
    SipIncomingInvite incoming_{context_, sessionEnd_};
    SipSessionUpdate update_{context_, sessionEnd_};
    SipTransfer transfer_{context_, sessionEnd_, outgoing_};
    SipMessages messages_{context_};
    // Owned by the STUN servers, which send through it.
    SipStunChannel* stunChannel_ = nullptr;
    std::unique_ptr<StunServerList> stun_ = MakeStunServers();

    std::int32_t sipPort_ = 0;
    std::atomic<bool> running_{false};
    SipStack stack_;
};
