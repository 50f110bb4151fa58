#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "appl_event.h"
#include "stun_endpoint.h"

// What one STUN poll or export produced that must leave the server list's
// lock first: events for the client, RTP ports to give back to the pool, and
// the outcomes of calls' port mappings (the public pair, nothing on failure).
struct StunPollResults {
    struct CallPort {
        std::int32_t callId;
        std::optional<StunEndpoint> mapped;
    };
    std::vector<std::unique_ptr<ApplEvent>> events;
    std::vector<std::uint16_t> freedPorts;
    std::vector<CallPort> callPorts;
};
