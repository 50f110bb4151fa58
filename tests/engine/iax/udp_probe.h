#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace IaxTest {

// A bare UDP socket on 127.0.0.1 that plays a silent or hand-driven peer.
class UdpProbe {
  public:
    // Binds the first free port from `port` up.
    explicit UdpProbe(std::uint16_t port);
    ~UdpProbe();
    UdpProbe(const UdpProbe&) = delete;
    UdpProbe& operator=(const UdpProbe&) = delete;

    std::uint16_t Port() const { return port_; }
    void SendTo(std::uint16_t port, std::span<const std::uint8_t> bytes) const;
    // The next datagram waiting, without waiting.
    std::optional<std::vector<std::uint8_t>> Take() const;
    std::optional<std::vector<std::uint8_t>> TakeWithin(std::chrono::milliseconds limit) const;

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

sockaddr_in Loopback(std::uint16_t port);

// Whether a socket of the caller's could bind that IPv4 address and port now.
bool Bindable(const char* address, int port);

}  // namespace IaxTest
