#pragma once

#include <cstdint>

// What discovery concluded about the path to a server; the numbers are the
// ones the client shows a text for.
enum class StunNetworkType : std::int32_t {
    Blocked = 0,
    SymmetricFirewall = 1,
    Open = 2,
    FullCone = 3,
    Symmetric = 4,
    PortRestrictedCone = 5,
    RestrictedCone = 6,
    Unknown = 255,
};

// Only behind these does a mapped pair work for peers other than the server.
inline bool StunTypeUsable(StunNetworkType type) {
    return type == StunNetworkType::FullCone || type == StunNetworkType::PortRestrictedCone ||
           type == StunNetworkType::RestrictedCone;
}
