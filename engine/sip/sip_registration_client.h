#pragma once

#include <sofia-sip/nua.h>

#include <cstdint>
#include <map>

#include "media/result.h"
#include "sip_auth_challenge.h"
#include "sip_call_context.h"
#include "sip_nat_traversal.h"
#include "sip_stack.h"

// The users' REGISTER usages: registering, refreshing (by the stack),
// un-registering, and the events that tell the client. The usages belong to
// the SIP thread; the client thread's requests reach them as commands.
class SipRegistrationClient {
  public:
    SipRegistrationClient(SipCallContext& context, SipStack& stack, SipNatTraversal& nat)
        : context_(context), stack_(stack), nat_(nat) {}

    // Client thread: the exports. Register answers -2 for an unknown or
    // registered user, -1 when the user's texts make no valid request;
    // Unregister -2 unless the user is registered.
    Result Register(std::int32_t userId);
    Result Unregister(std::int32_t userId);
    // Client thread: un-REGISTERs a registered user, else (with remove)
    // drops its usage; remove: the usage goes once that is answered.
    void Release(std::int32_t userId, bool registered, bool remove);

    // SIP thread.

    void Start(nua_t* nua, std::int32_t userId, const SipUser::Profile& profile);
    // Un-REGISTERs; remove: the usage goes once that is answered.
    void End(std::int32_t userId, bool remove);
    // Drops a usage with nothing to take back (still under way, or failed).
    void Drop(std::int32_t userId);
    // nua_r_register and nua_r_unregister.
    void OnResponse(nua_event_t event, int status, nua_handle_t* handle, sip_t const* sip);
    bool Owns(nua_handle_t* handle) const { return usages_.count(handle) != 0; }

  private:
    struct Usage {
        std::int32_t userId = 0;
        SipAuthChallenge challenge;
        bool removeWhenDone = false;
    };

    void Forget(nua_handle_t* handle, std::int32_t userId);
    void SetState(std::int32_t userId, User::RegistrationState state,
                  std::unique_ptr<ApplEvent> report);

    SipCallContext& context_;
    SipStack& stack_;
    SipNatTraversal& nat_;
    std::map<nua_handle_t*, Usage> usages_;
    std::map<std::int32_t, nua_handle_t*> usageOfUser_;
};
