#pragma once

#include <sofia-sip/nua.h>

#include <cstdint>
#include <string>

#include "sip_call_context.h"
#include "sip_session_end.h"

// Our INVITE of a new call: sending it, and its responses up to the final
// one, with the early media a provisional answer may bring. SIP thread.
class SipOutgoingInvite {
  public:
    SipOutgoingInvite(SipCallContext& context, SipSessionEnd& end) : context_(context), end_(end) {}

    // referrer: the dialog of a REFER this call carries out, whose
    // subscription hears of the call's progress (with its event).
    void Start(nua_t* nua, std::int32_t callId, const SipUser::Profile& profile,
               const std::string& target, const std::string& sdp, nua_handle_t* referrer = nullptr,
               sip_event_t const* referEvent = nullptr);

    // A response to the session's first INVITE (challenges already answered).
    void OnResponse(int status, const SipSession& session, nua_handle_t* handle, sip_t const* sip);

  private:
    void OnEarlyMedia(std::int32_t callId, nua_handle_t* handle, const std::string& sdp);
    void OnAnswer(std::int32_t callId, nua_handle_t* handle, const std::string& sdp);

    SipCallContext& context_;
    SipSessionEnd& end_;
};
