#pragma once

#include <sofia-sip/nua.h>

#include <cstdint>
#include <memory>

#include "sip_call_context.h"
#include "sip_nat_traversal.h"

// How calls end: the client's hang-up carried to the peer, the stack's
// report that a session is over, and a session this side cannot go on with.
class SipSessionEnd {
  public:
    SipSessionEnd(SipCallContext& context, SipNatTraversal& nat) : context_(context), nat_(nat) {}

    // SIP thread: BYE for an established call, 480 for an offer still
    // unanswered, CANCEL for our INVITE. The handle goes once the stack
    // reports the session terminated.
    void End(std::int32_t callId, bool established);

    // SIP thread: nua_i_state. A call still in the registry was ended by the
    // peer (BYE, CANCEL: hang-up) or by the stack giving up on it (the state
    // "terminating", as when our answer is never acknowledged: failure, cause
    // of the status or of a timeout); either ends it at once, even while the
    // stack still says goodbye to the peer. A terminated session releases its
    // handle.
    void OnCallState(int status, nua_handle_t* handle, tagi_t tags[]);

    // Any thread: takes the call out of the registry, hangs it up and, when
    // it was still there and announced to the client, posts report; the call
    // is destroyed with no lock held.
    void Finish(std::int32_t callId, std::unique_ptr<ApplEvent> report);

    // SIP thread: BYE (unless handle is null, for a dialog already over),
    // then Finish.
    void Abandon(std::int32_t callId, nua_handle_t* handle, std::unique_ptr<ApplEvent> report);

  private:
    SipCallContext& context_;
    SipNatTraversal& nat_;
};
