#include "sip_messages.h"

#include <sofia-sip/sip_status.h>
#include <strings.h>

#include "appl_events.h"
#include "sip_message_body.h"

void SipMessages::OnMessage(const SipSession& session, nua_handle_t* handle, sip_t const* sip) {
    if (!sip || !sip->sip_content_type || !sip->sip_content_type->c_type ||
        strcasecmp(sip->sip_content_type->c_type, "text/plain") != 0) {
        return;
    }
    bool unanswered = false;
    if (context_.calls.with(session.callId, [&unanswered](SipCall& call) {
            unanswered =
                call.state() == CallState::Offered || call.state() == CallState::LocalRinging;
            return Result::Ok;
        }) != Result::Ok) {
        return;
    }
    context_.Post(ApplEvents::CallRecvText(session.callId, MessageBodyOf(sip)));
    // The caller still waits for us: it hears again that we are ringing.
    if (unanswered && session.incoming) nua_respond(handle, SIP_180_RINGING, TAG_END());
}
