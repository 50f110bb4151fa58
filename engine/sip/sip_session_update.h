#pragma once

#include <sofia-sip/nua.h>

#include <cstdint>
#include <string>

#include "media/result.h"
#include "sip_call_context.h"
#include "sip_session_end.h"

// Changes inside an established session: our hold and resume with the
// re-INVITE that carries them, and the peer's re-offers (hold, resume, a
// new codec or address, a request for our offer).
class SipSessionUpdate {
  public:
    SipSessionUpdate(SipCallContext& context, SipSessionEnd& end) : context_(context), end_(end) {}

    // Client thread: applies Hold or Unhold to the call and makes the offer
    // that tells the peer; Ok and the offer in sdp, or the call's answer.
    Result ChangeHold(std::int32_t callId, bool hold, std::string& sdp);

    // SIP thread.
    void Reinvite(std::int32_t callId, const std::string& sdp);
    // A response to our re-INVITE (challenges already answered).
    void OnResponse(int status, SipSession& session, nua_handle_t* handle, sip_t const* sip);
    // An offer inside an existing session (re-INVITE).
    void OnReoffer(SipSession& session, nua_handle_t* handle, sip_t const* sip);

  private:
    SipCallContext& context_;
    SipSessionEnd& end_;
};
