#pragma once

#include <sofia-sip/nua.h>

#include "sip_call_context.h"

// Text messages inside a call's dialog: a plain-text MESSAGE reaches the
// client as the call's received text; other bodies are ignored. The stack
// answers the MESSAGE itself. SIP thread.
class SipMessages {
  public:
    explicit SipMessages(SipCallContext& context) : context_(context) {}

    void OnMessage(const SipSession& session, nua_handle_t* handle, sip_t const* sip);

  private:
    SipCallContext& context_;
};
