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
// Owners: users and calls are guarded by their registries' locks, the SDP
// profile and the port pool by their own; sessions belong to the SIP thread.
// Lock order: the users lock and the calls lock are never held together; the
// SDP profile's and the pool's locks are taken last, inside either or alone.
struct SipCallContext {
    Registry<SipUser>& users;
    Registry<std::unique_ptr<SipCall>>& calls;
    SipSessionTable& sessions;
    const SdpProfile& sdp;
    SipCallFactory& factory;
    ApplEventQueue& events;

    void Post(std::unique_ptr<ApplEvent> event) { events.post(std::move(event)); }
};
