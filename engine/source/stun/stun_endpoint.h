#pragma once

#include <cstdint>
#include <string>

// An IPv4 address and UDP port as STUN reports them: the address in host
// order, first octet in the most significant byte (the form the exports
// answer).
struct StunEndpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    bool operator==(const StunEndpoint&) const = default;

    // "a.b.c.d:port"
    std::string text() const;
    // "a.b.c.d"
    static std::string addressText(std::uint32_t address);
};
