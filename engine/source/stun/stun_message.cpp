#include "stun_message.h"

#include <sys/random.h>

#include <algorithm>
#include <stdexcept>

namespace StunMessage {
namespace {

constexpr std::uint16_t kBindingRequest = 0x0001;
constexpr std::uint16_t kBindingResponse = 0x0101;
constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kAttributeHeaderSize = 4;

constexpr std::uint16_t kMappedAddress = 0x0001;
constexpr std::uint16_t kChangeRequest = 0x0003;
constexpr std::uint16_t kChangedAddress = 0x0005;
constexpr std::uint16_t kLastMandatory = 0x7FFF;
constexpr std::uint8_t kFamilyIpv4 = 0x01;
constexpr std::size_t kIpv4AddressSize = 8;

// Mandatory-range attributes a response may carry that this client reads or
// may safely pass over: the RFC 3489 set and RFC 5389's XOR-MAPPED-ADDRESS.
// A response with any other one in that range has failed (RFC 3489 11.2).
constexpr std::uint16_t kKnownMandatory[] = {0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006,
                                             0x0007, 0x0008, 0x0009, 0x000A, 0x000B, 0x0020};

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

bool KnownMandatory(std::uint16_t type) {
    for (const std::uint16_t known : kKnownMandatory) {
        if (known == type) {
            return true;
        }
    }
    return false;
}

std::optional<StunEndpoint> ReadAddress(std::span<const std::uint8_t> value) {
    if (value.size() != kIpv4AddressSize || value[1] != kFamilyIpv4) {
        return std::nullopt;
    }
    StunEndpoint endpoint;
    endpoint.port = Read16(value, 2);
    endpoint.address = static_cast<std::uint32_t>(value[4]) << 24 |
                       static_cast<std::uint32_t>(value[5]) << 16 |
                       static_cast<std::uint32_t>(value[6]) << 8 | value[7];
    return endpoint;
}

}  // namespace

std::vector<std::uint8_t> EncodeBindingRequest(const TransactionId& id, bool changeIp,
                                               bool changePort) {
    const bool change = changeIp || changePort;
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + 8);
    Put16(out, kBindingRequest);
    Put16(out, change ? 8 : 0);
    out.insert(out.end(), id.begin(), id.end());
    if (change) {
        Put16(out, kChangeRequest);
        Put16(out, 4);
        out.insert(out.end(),
                   {0, 0, 0, static_cast<std::uint8_t>((changeIp ? 4 : 0) | (changePort ? 2 : 0))});
    }
    return out;
}

std::optional<BindingResponse> ParseBindingResponse(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < kHeaderSize || Read16(datagram, 0) != kBindingResponse ||
        Read16(datagram, 2) != datagram.size() - kHeaderSize) {
        return std::nullopt;
    }
    BindingResponse response;
    std::copy_n(datagram.begin() + 4, response.id.size(), response.id.begin());
    std::optional<StunEndpoint> mapped;
    std::size_t at = kHeaderSize;
    while (at < datagram.size()) {
        if (datagram.size() - at < kAttributeHeaderSize) {
            return std::nullopt;
        }
        const std::uint16_t type = Read16(datagram, at);
        const std::size_t length = Read16(datagram, at + 2);
        at += kAttributeHeaderSize;
        if (length > datagram.size() - at) {
            return std::nullopt;
        }
        const auto value = datagram.subspan(at, length);
        // RFC 3489 lengths are multiples of four already; later servers pad.
        const std::size_t padded = (length + 3) & ~std::size_t{3};
        if (padded > datagram.size() - at) {
            return std::nullopt;
        }
        at += padded;
        if (type <= kLastMandatory && !KnownMandatory(type)) {
            return std::nullopt;
        }
        // The first of a repeated address attribute counts.
        if (type == kMappedAddress && !mapped) {
            mapped = ReadAddress(value);
            if (!mapped) {
                return std::nullopt;
            }
        } else if (type == kChangedAddress && !response.changed) {
            response.changed = ReadAddress(value);
            if (!response.changed) {
                return std::nullopt;
            }
        }
    }
    if (!mapped) {
        return std::nullopt;
    }
    response.mapped = *mapped;
    return response;
}

TransactionId NewTransactionId() {
    // From the kernel's generator: an off-path sender must not be able to
    // guess the id of a request it did not see.
    TransactionId id;
    if (getrandom(id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
        throw std::runtime_error("no random bytes for a STUN transaction id");
    }
    return id;
}

}  // namespace StunMessage
