#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace RingovaTest {

// Another program's UDP socket on 127.0.0.1:port, held while this object lives.
class HeldUdpPort {
  public:
    explicit HeldUdpPort(std::uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~HeldUdpPort() { close(fd_); }
    HeldUdpPort(const HeldUdpPort&) = delete;
    HeldUdpPort& operator=(const HeldUdpPort&) = delete;

    bool Bound() const { return bound_; }

  private:
    int fd_;
    bool bound_ = false;
};

}  // namespace RingovaTest
