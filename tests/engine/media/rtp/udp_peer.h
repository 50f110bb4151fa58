#pragma once

// A plain UDP socket on 127.0.0.1 standing in for the far end of an RTP
// stream, and the RTP header fields the tests look at.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace RingovaTest {

struct RtpFields {
    uint8_t payloadType;
    bool marker;
    uint16_t sequence;
    uint32_t timestamp;
    std::vector<uint8_t> payload;
    uint32_t ssrc;
};

inline std::optional<RtpFields> ParseRtp(const std::vector<uint8_t>& d) {
    if (d.size() < 12 || (d[0] >> 6) != 2) return std::nullopt;
    const std::size_t header = 12 + 4u * (d[0] & 0x0F);
    if (d.size() < header) return std::nullopt;
    return RtpFields{static_cast<uint8_t>(d[1] & 0x7F),
                     (d[1] & 0x80) != 0,
                     static_cast<uint16_t>(d[2] << 8 | d[3]),
                     uint32_t{d[4]} << 24 | uint32_t{d[5]} << 16 | uint32_t{d[6]} << 8 | d[7],
                     std::vector<uint8_t>(d.begin() + static_cast<long>(header), d.end()),
                     uint32_t{d[8]} << 24 | uint32_t{d[9]} << 16 | uint32_t{d[10]} << 8 | d[11]};
}

inline std::vector<uint8_t> MakeRtp(uint8_t payloadType, uint16_t sequence, uint32_t timestamp,
                                    const std::vector<uint8_t>& payload, uint32_t ssrc = 0x1234) {
    std::vector<uint8_t> d = {0x80,
                              payloadType,
                              static_cast<uint8_t>(sequence >> 8),
                              static_cast<uint8_t>(sequence),
                              static_cast<uint8_t>(timestamp >> 24),
                              static_cast<uint8_t>(timestamp >> 16),
                              static_cast<uint8_t>(timestamp >> 8),
                              static_cast<uint8_t>(timestamp),
                              static_cast<uint8_t>(ssrc >> 24),
                              static_cast<uint8_t>(ssrc >> 16),
                              static_cast<uint8_t>(ssrc >> 8),
                              static_cast<uint8_t>(ssrc)};
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

class UdpPeer {
  public:
    explicit UdpPeer(uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address = Address(port);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot bind the test peer");
        }
    }
    ~UdpPeer() { close(fd_); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    void SendTo(uint16_t port, const std::vector<uint8_t>& datagram) const {
        sockaddr_in address = Address(port);
        sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
               sizeof address);
    }

    // The next datagram, or nullopt after timeoutMs without one.
    std::optional<std::vector<uint8_t>> Receive(int timeoutMs) const {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
        std::vector<uint8_t> d(2048);
        const ssize_t got = recv(fd_, d.data(), d.size(), 0);
        if (got < 0) return std::nullopt;
        d.resize(static_cast<std::size_t>(got));
        return d;
    }

    static sockaddr_in Address(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    int Fd() const { return fd_; }

  private:
    int fd_;
};

inline int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace RingovaTest
