#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "stun_channel.h"

// A non-blocking IPv4 UDP socket. Closed with the object.
class StunSocket final : public StunChannel {
  public:
    // Bound to `address` (0 for every interface) and `port` (0 for the
    // kernel's pick); null when the socket cannot be made or bound.
    static std::unique_ptr<StunSocket> Open(std::uint32_t address, std::uint16_t port);
    // Takes over a bound IPv4 UDP socket (closed with the object); null for
    // a negative descriptor.
    static std::unique_ptr<StunSocket> Adopt(int fd);
    ~StunSocket() override;
    StunSocket(const StunSocket&) = delete;
    StunSocket& operator=(const StunSocket&) = delete;

    bool send(const StunEndpoint& to, std::span<const std::uint8_t> datagram) override;
    std::optional<std::size_t> receive(std::span<std::uint8_t> buffer, StunEndpoint& from) override;
    StunEndpoint localTowards(const StunEndpoint& to) const override;

    // The bound pair (address 0 when bound to every interface).
    StunEndpoint local() const;

  private:
    explicit StunSocket(int fd) : fd_(fd) {}
    int fd_;
};

// The IPv4 address of `host`: a name through the resolver, or dotted text.
// Nothing when it does not resolve. Blocks while the resolver works.
std::optional<std::uint32_t> StunResolveHost(const std::string& host);
