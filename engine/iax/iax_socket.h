#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <span>

namespace Iax {

// The layer's one non-blocking UDP socket on one IPv4 address (or all).
class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds `address` and `port`, and while that fails the next higher
    // port; answers the bound port, or nothing when no port is free.
    std::optional<std::uint16_t> Open(std::uint16_t port, in_addr address);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    bool Send(std::span<const std::uint8_t> bytes, const sockaddr_in& to) const;
    // The datagram's length, or -1 when none is waiting. A datagram longer
    // than the buffer reports its full length, so that the caller drops it.
    long Receive(std::span<std::uint8_t> buffer, sockaddr_in& from) const;
    // Waits at most timeoutMs for a datagram.
    bool Wait(int timeoutMs) const;

  private:
    int fd_ = -1;
};

}  // namespace Iax
