#include "stun_endpoint.h"

std::string StunEndpoint::addressText(std::uint32_t address) {
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
           std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

std::string StunEndpoint::text() const {
    return addressText(address) + ':' + std::to_string(port);
}
