#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "appl_event.h"

// What one STUN poll or export produced that must leave the server list's
// lock first: events for the client and RTP ports to give back to the pool.
struct StunPollResults {
    std::vector<std::unique_ptr<ApplEvent>> events;
    std::vector<std::uint16_t> freedPorts;
};
