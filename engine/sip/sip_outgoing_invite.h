#pragma once

#include <sofia-sip/nua.h>

#include <cstdint>
#include <string>

#include "media/result.h"
#include "sip_call_context.h"
#include "sip_nat_traversal.h"
#include "sip_session_end.h"

// Our INVITE of a new call: making the call, sending the INVITE, and its
// responses up to the final one, with the early media a provisional answer
// may bring. SIP thread, but for Prepare.
class SipOutgoingInvite {
  public:
    // What the INVITE of a prepared call is made of.
    struct Invitation {
        std::int32_t callId = 0;
        SipUser::Profile profile;
        std::string host;  // the user's outbound proxy
        std::string sdp;
    };

    SipOutgoingInvite(SipCallContext& context, SipSessionEnd& end, SipNatTraversal& nat)
        : context_(context), end_(end), nat_(nat) {}

    // Any thread, no lock held: a new call of the user dialling party, put
    // into the registry with its offer (on a port the user's STUN server
    // mapped, when there is one). 0; -1 when the user's texts make no valid
    // request; -2 for an unknown user or no free RTP port.
    Result Prepare(std::int32_t userId, const std::string& party, Invitation& invitation);

    // The REFER a call carries out.
    struct Referral {
        // The REFER's dialog, whose subscription hears of the call's progress.
        nua_handle_t* handle = nullptr;
        sip_event_t const* event = nullptr;
        // The dialog the call takes over at the target (a Replaces header
        // value), empty for a plain call.
        std::string replaces;
    };

    void Start(nua_t* nua, std::int32_t callId, const SipUser::Profile& profile,
               const std::string& target, const std::string& sdp,
               const Referral* referral = nullptr);

    // A response to the session's first INVITE (challenges already answered).
    void OnResponse(int status, const SipSession& session, nua_handle_t* handle, sip_t const* sip);

  private:
    void OnEarlyMedia(std::int32_t callId, nua_handle_t* handle, const std::string& sdp);
    void OnAnswer(std::int32_t callId, nua_handle_t* handle, const std::string& sdp);

    SipCallContext& context_;
    SipSessionEnd& end_;
    SipNatTraversal& nat_;
};
