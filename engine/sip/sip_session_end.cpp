#include "sip_session_end.h"

#include <sofia-sip/nua_tag.h>
#include <sofia-sip/sip_status.h>

#include "appl_events.h"
#include "sip_cause_table.h"

void SipSessionEnd::End(std::int32_t callId, bool established) {
    nua_handle_t* handle = context_.sessions.HandleOf(callId);
    if (!handle || context_.sessions.Find(handle)->ended) return;
    if (established) {
        nua_bye(handle, TAG_END());
    } else if (context_.sessions.Find(handle)->incoming) {
        nua_respond(handle, SIP_480_TEMPORARILY_UNAVAILABLE, TAG_END());
    } else {
        nua_cancel(handle, TAG_END());
    }
}

void SipSessionEnd::OnCallState(int status, nua_handle_t* handle, tagi_t tags[]) {
    SipSession* session = context_.sessions.Find(handle);
    if (!session || session->ended) return;
    int state = nua_callstate_init;
    tl_gets(tags, NUTAG_CALLSTATE_REF(state), TAG_END());
    const std::int32_t callId = session->callId;
    if (state == nua_callstate_terminating) {
        // Only the stack's own goodbyes are reported (ours come from the
        // exports, which end the call themselves).
        const int reason = status >= 300 ? status : 408;
        Finish(callId, ApplEvents::CallFailure(callId, SipCauseTable::CauseFor(reason)));
        return;
    }
    if (state != nua_callstate_terminated) return;
    session->ended = true;
    // A transferee hangs up before it tells how the transfer went; the
    // client hears that first, and of the call's end after it.
    if (session->awaitsTransferOutcome) return;
    Finish(callId, ApplEvents::CallHangup(callId, SipCauseTable::kNormalClearing));
    const bool notifiesTransfer = session->notifiesTransfer;
    // The transferor has heard the outcome of this call by now.
    if (session->referrer) nua_handle_destroy(session->referrer);
    context_.sessions.Remove(handle);
    if (!notifiesTransfer) nua_handle_destroy(handle);
}

void SipSessionEnd::Finish(std::int32_t callId, std::unique_ptr<ApplEvent> report) {
    const auto call = context_.calls.extract(callId);
    if (!call) return;
    {
        const std::lock_guard lock((*call)->mutex());
        (*call)->Hangup();
    }
    if (!nat_.ForgetCall(callId)) context_.Post(std::move(report));
}

void SipSessionEnd::Abandon(std::int32_t callId, nua_handle_t* handle,
                            std::unique_ptr<ApplEvent> report) {
    if (handle) nua_bye(handle, TAG_END());
    Finish(callId, std::move(report));
}
