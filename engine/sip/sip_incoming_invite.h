#pragma once

#include <sofia-sip/nua.h>

#include <cstdint>
#include <string>

#include "media/result.h"
#include "sip_call_context.h"
#include "sip_nat_traversal.h"
#include "sip_session_end.h"

// A peer's INVITE of a new call: finding the user it is for, negotiating its
// offer, and our responses to it (ringing, answer, refusal). SIP thread, but
// for Accept.
class SipIncomingInvite {
  public:
    // The client's answer to the call and the response that carries it.
    struct Acceptance {
        Result answer = Result::Ok;  // the export's
        int status = 0;              // 0: nothing to send
        std::string sdp;
    };

    SipIncomingInvite(SipCallContext& context, SipSessionEnd& end, SipNatTraversal& nat)
        : context_(context), end_(end), nat_(nat) {}

    // Any thread, no lock held: applies Accept; the response is 200 with our answer (on
    // the public pair of the call's port when a STUN server mapped it), or
    // 503 when the call's media cannot open (which would connect a silent
    // call: the call then ends as failed).
    Acceptance Accept(std::int32_t callId);

    // Takes an INVITE for one of our users as a new call; false when no user
    // has its To or request URI. An INVITE that replaces one of our
    // established dialogs (RFC 3891) is answered at once and ends the
    // replaced call; one naming any other dialog is refused (481).
    bool Offer(nua_t* nua, nua_handle_t* handle, sip_t const* sip);

    // Our response to the call's INVITE, with sdp as its body unless empty.
    void Respond(std::int32_t callId, int status, const char* phrase, const std::string& sdp);

  private:
    std::int32_t FindUser(const url_t* uri) const;
    // The established call the INVITE's Replaces header names, with its
    // handle; -1 once the INVITE was refused.
    std::int32_t FindReplaced(nua_t* nua, nua_handle_t* handle, sip_t const* sip,
                              nua_handle_t*& replaced);
    // Announces and answers the call that replaces another, and ends that.
    void TakeOver(std::int32_t callId, std::int32_t userId, const std::string& from,
                  std::int32_t codec, std::int32_t replacedId, nua_handle_t* replacedHandle);

    SipCallContext& context_;
    SipSessionEnd& end_;
    SipNatTraversal& nat_;
};
