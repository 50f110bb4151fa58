#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "appl_event_queue.h"
#include "call.h"
#include "media/rtp/rtp_port_manager.h"
#include "registry.h"
#include "sip_call.h"
#include "sip_manager.h"
#include "sip_stack.h"
#include "sip_user.h"

class ApplEventHandler;
class AudioLayer;

// Everything SIP in the engine: the sofia-sip stack on its SIP thread, the
// SIP users and calls, and the queue that carries their events to the
// client.
//
// Threads: every public method runs on the client thread. It reads and
// changes the registries under their locks, decides its answer there, and
// hands the stack's part of the work to the SIP thread as a command, so no
// export waits for the network. Stack callbacks run on the SIP thread; the
// maps from sofia-sip handles to users and calls belong to that thread alone.
class SipCallManager final : public SipManager, private SipStack::Listener {
  public:
    struct Settings : SipStack::Settings {
        // The sound device the calls' media plays to and records from; null
        // runs the media on the network only. Must outlive the manager.
        AudioLayer* audio = nullptr;
    };

    // The pool the calls' RTP ports come from: 8000, 8002, ... 8254.
    static constexpr std::uint16_t kRtpPortBase = 8000;
    static constexpr std::uint16_t kRtpPortCount = 128;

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

    void addCodec(std::int32_t codec) override;
    void clearCodecList() override;

    std::int32_t sipPort() const override { return sipPort_; }
    void setRtpAudioPort(std::int32_t port) override;
    void setSdpText(SdpText which, const std::string& text) override;
    void setSdpAddress(SdpAddress which, std::uint32_t address) override;

  private:
    // SIP thread: one REGISTER usage of a user.
    struct Registration {
        std::int32_t userId;
        std::string credential;
        bool challengeAnswered = false;
        bool removeWhenDone = false;
    };

    // SIP thread: one INVITE session of a call.
    struct CallSession {
        std::int32_t callId;
        std::string credential;
        bool challengeAnswered = false;
        bool incoming = false;
        // A re-INVITE of ours waits for its final response.
        bool reinviting = false;
        // The peer, not the client, put the call on hold.
        bool heldByPeer = false;
    };

    struct SdpSettings {
        std::int32_t rtpAudioPort = 0;
        std::string sessionName, userName, url, email;
        std::uint32_t originAddress = 0, connectionAddress = 0;
    };

    // SIP thread.
    void StartRegistration(nua_t* nua, std::int32_t userId, const SipUser::Profile& profile);
    void EndRegistration(std::int32_t userId, bool remove);
    void OnRegistrationResponse(nua_event_t event, int status, nua_handle_t* handle,
                                sip_t const* sip);
    void StartCall(nua_t* nua, std::int32_t callId, const SipUser::Profile& profile,
                   const std::string& target, const std::string& sdp);
    void EndCall(std::int32_t callId, bool established);
    void Reinvite(std::int32_t callId, const std::string& sdp);
    // Client thread: Hold or Unhold applied to the call, and the re-INVITE
    // that tells the peer.
    int ChangeHold(std::int32_t callId, bool hold);
    void Respond(std::int32_t callId, int status, const char* phrase, const std::string& sdp);
    // Takes an INVITE for one of our users as a new call; false when no user
    // has its To or request URI.
    bool OfferIncomingCall(nua_handle_t* handle, sip_t const* sip);
    std::int32_t FindUser(const url_t* uri);
    void OnInviteResponse(int status, nua_handle_t* handle, sip_t const* sip);
    void OnEarlyMedia(std::int32_t callId, nua_handle_t* handle, const std::string& sdp);
    void OnReinviteResponse(int status, CallSession& session, nua_handle_t* handle,
                            sip_t const* sip);
    // An offer inside an existing session (re-INVITE).
    void OnReoffer(CallSession& session, nua_handle_t* handle, sip_t const* sip);
    // Ends a session this side cannot go on with: BYE (unless handle is null,
    // for a session already over), then the call goes.
    void AbandonCall(std::int32_t callId, nua_handle_t* handle, EventKind kind, int status);
    void OnCallState(nua_handle_t* handle, tagi_t tags[]);
    // Takes the call out of the registry and destroys it outside the lock.
    void RemoveCall(std::int32_t callId);
    void OnUnsolicitedRequest(nua_event_t event, nua_handle_t* handle, sip_t const* sip);
    void OnNuaEvent(nua_event_t event, int status, char const* phrase, nua_handle_t* handle,
                    nua_hmagic_t* handleMagic, sip_t const* sip, tagi_t tags[]) override;
    void OnPoll() override;

    // The SDP text for a call's port and codec list (the global list when
    // the given one is empty); a held call announces connection address
    // 0.0.0.0. Any thread.
    std::string BuildSdp(std::uint16_t port, std::vector<std::int32_t> codecs, bool hold = false);
    // A new call on a port from the pool; null when the pool is empty.
    std::unique_ptr<SipCall> MakeCall(std::int32_t userId, User* owner);
    void Post(std::unique_ptr<ApplEvent> event) { eventQueue_->post(std::move(event)); }
    // Client thread: unregisters a registered user, else drops its usage.
    void ReleaseRegistration(std::int32_t userId, bool registered, bool remove);

    std::shared_ptr<ApplEventQueue> eventQueue_;
    // Before the calls: each gives its port back when it goes.
    CrvAudio::RtpPortManager rtpPorts_{kRtpPortBase, kRtpPortCount};
    SipCall::MediaSettings media_;
    Registry<SipUser> users_;
    Registry<std::unique_ptr<SipCall>> calls_;

    std::mutex codecsMutex_;
    std::vector<std::int32_t> globalCodecs_;
    std::mutex sdpMutex_;
    SdpSettings sdp_;

    std::int32_t sipPort_ = 0;
    std::atomic<bool> running_{false};
    SipStack stack_;

    // SIP thread only.
    std::map<nua_handle_t*, Registration> registrations_;
    std::map<std::int32_t, nua_handle_t*> registrationOfUser_;
    std::map<nua_handle_t*, CallSession> sessions_;
    std::map<std::int32_t, nua_handle_t*> sessionOfCall_;
};
