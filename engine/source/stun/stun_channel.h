#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "stun_endpoint.h"

// The UDP socket that discovery and refresh requests leave from, so that the
// servers' mapped pair is the public pair of that socket. The engine's own
// socket serves until the SIP transport offers its socket through this face.
// Used by the STUN poller under the server list's lock.
class StunChannel {
  public:
    virtual ~StunChannel() = default;

    virtual bool send(const StunEndpoint& to, std::span<const std::uint8_t> datagram) = 0;
    // Reads one waiting datagram and its sender and answers its full length,
    // which exceeds the buffer when the datagram was cut; nothing when none
    // waits. Never blocks.
    virtual std::optional<std::size_t> receive(std::span<std::uint8_t> buffer,
                                               StunEndpoint& from) = 0;
    // The local pair a request to `to` leaves from (the interface address
    // routing picks when the socket is bound to all of them).
    virtual StunEndpoint localTowards(const StunEndpoint& to) const = 0;
};
