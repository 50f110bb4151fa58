#pragma once

#include <sofia-sip/nua.h>

#include <cstdint>
#include <string>

#include "media/result.h"
#include "sip_call_context.h"
#include "sip_outgoing_invite.h"
#include "sip_session_end.h"
#include "sip_session_update.h"

// Call transfer by REFER inside a call's dialog, both ways: this side asks
// the peer to call a target (blind transfer) and learns the outcome from the
// NOTIFYs of the implicit subscription; or the peer asks this side, which
// leaves the call and calls the target instead.
class SipTransfer {
  public:
    SipTransfer(SipCallContext& context, SipSessionEnd& end, SipOutgoingInvite& outgoing,
                SipSessionUpdate& update)
        : context_(context), end_(end), outgoing_(outgoing), update_(update) {}

    // Client thread: applies Transfer (the call's media stops); Ok and the
    // Refer-To URI, or the call's answer.
    Result Begin(std::int32_t callId, const char* target, std::string& referTo);
    // Client thread: holds the (connected) consultation call as CallHold
    // does and applies TransferHold to the held call; Ok and the consultation
    // call's hold offer, or NotAvailable.
    Result BeginAttended(std::int32_t callId, std::int32_t consultationId, std::string& holdSdp);

    // SIP thread.
    void Refer(std::int32_t callId, const std::string& referTo);
    // Attended transfer: a REFER in the call's dialog whose Refer-To names
    // the peer of the consultation call with a Replaces reference to that
    // call's dialog, so that the peer takes the consultation call over.
    void ReferReplacing(std::int32_t callId, std::int32_t consultationId);
    // The peer's response to our REFER.
    void OnReferResponse(int status, SipSession& session, nua_handle_t* handle);
    // A NOTIFY of our REFER's subscription (the stack has answered it).
    void OnNotify(SipSession& session, nua_handle_t* handle, sip_t const* sip, tagi_t tags[]);
    // A REFER inside one of our calls.
    // The transferor hears of the new call's progress by NOTIFY.
    void OnRefer(nua_t* nua, SipSession& session, nua_handle_t* handle, sip_t const* sip,
                 tagi_t tags[]);

  private:
    // Reports the failure; a call held for an attended transfer is resumed
    // (as CallUnhold does), since its peer still waits on hold.
    void Fail(SipSession& session, int status);
    // The outcome of our REFER is known: a dialog kept for it alone goes.
    void Conclude(nua_handle_t* handle);

    SipCallContext& context_;
    SipSessionEnd& end_;
    SipOutgoingInvite& outgoing_;
    SipSessionUpdate& update_;
};
