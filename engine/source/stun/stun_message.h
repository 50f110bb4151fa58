#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stun_endpoint.h"

// Classic STUN (RFC 3489) Binding messages: the requests the client sends and
// the responses it accepts. Pure functions, any thread.
namespace StunMessage {

using TransactionId = std::array<std::uint8_t, 16>;

// Binding Request, with a CHANGE-REQUEST attribute when either flag is set.
std::vector<std::uint8_t> EncodeBindingRequest(const TransactionId& id, bool changeIp,
                                               bool changePort);

struct BindingResponse {
    TransactionId id{};
    StunEndpoint mapped;
    // The server's other address and port; absent when it sent none.
    std::optional<StunEndpoint> changed;
};

// A Binding Response, or nothing for anything else: a datagram shorter than
// the header, another message type, a length field that disagrees with the
// datagram, an attribute running past the message, an address attribute that
// is not one IPv4 address, a mandatory attribute this client does not know,
// or no MAPPED-ADDRESS. Never reads outside `datagram`.
std::optional<BindingResponse> ParseBindingResponse(std::span<const std::uint8_t> datagram);

// A fresh random transaction id.
TransactionId NewTransactionId();

}  // namespace StunMessage
