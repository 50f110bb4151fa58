#include "udp_probe.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace IaxTest {

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool Bindable(const char* address, int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool bound = inet_pton(AF_INET, address, &where.sin_addr) == 1 &&
                       bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
    close(fd);
    return bound;
}

UdpProbe::UdpProbe(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    for (unsigned candidate = port; candidate < 65535; ++candidate) {
        const sockaddr_in address = Loopback(static_cast<std::uint16_t>(candidate));
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            port_ = static_cast<std::uint16_t>(candidate);
            return;
        }
    }
    throw std::runtime_error("no free UDP port");
}

UdpProbe::~UdpProbe() {
    close(fd_);
}

void UdpProbe::SendTo(std::uint16_t port, std::span<const std::uint8_t> bytes) const {
    const sockaddr_in to = Loopback(port);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

std::optional<std::vector<std::uint8_t>> UdpProbe::Take() const {
    std::vector<std::uint8_t> buffer(65536);
    const ssize_t length = recv(fd_, buffer.data(), buffer.size(), 0);
    if (length < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

std::optional<std::vector<std::uint8_t>> UdpProbe::TakeWithin(
    std::chrono::milliseconds limit) const {
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
    return Take();
}

}  // namespace IaxTest
