#pragma once

#include <memory>

#include "appl_event_queue.h"
#include "registry.h"
#include "sdp_profile.h"
#include "sip_call.h"
#include "sip_call_factory.h"
#include "sip_session_table.h"
#include "sip_user.h"

// What the SIP manager's parts (registration, INVITEs, session updates and
// ends) share. The manager owns every piece and outlives the parts.
//
// Owners: the users registry's lock guards the users; the calls registry's
// lock guards only its map, and each call its own state and media (see
// Registry and Call). The SDP profile and the port pool have their own
// locks; the sessions belong to the SIP thread.
// Lock order, outermost first: a call's lock, then the SDP profile's or the
// pool's. The users lock and the calls lock are bookkeeping only: neither is
// held while any other lock is taken, so media work (open, start, stop,
// close, direction change, device attach) never runs under them.
struct SipCallContext {
    Registry<SipUser>& users;
    Registry<std::shared_ptr<SipCall>>& calls;
    SipSessionTable& sessions;
    const SdpProfile& sdp;
    SipCallFactory& factory;
    ApplEventQueue& events;

    void Post(std::unique_ptr<ApplEvent> event) { events.post(std::move(event)); }
};
