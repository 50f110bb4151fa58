#include "iax_socket.h"

#include <fcntl.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "iax_log.h"

namespace Iax {

UdpSocket::~UdpSocket() {
    Close();
}

std::optional<std::uint16_t> UdpSocket::Open(std::uint16_t port, in_addr address) {
    Close();
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return std::nullopt;
    // Voice wants low delay; a system that refuses the type of service still
    // carries the traffic.
    const int lowDelay = IPTOS_LOWDELAY;
    setsockopt(fd_, IPPROTO_IP, IP_TOS, &lowDelay, sizeof lowDelay);
    for (unsigned candidate = port; candidate <= 65535; ++candidate) {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(static_cast<std::uint16_t>(candidate));
        where.sin_addr = address;
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0) {
            return static_cast<std::uint16_t>(candidate);
        }
        Log("IAX2: cannot bind port %u, trying the next one\n", candidate);
    }
    Close();
    return std::nullopt;
}

void UdpSocket::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool UdpSocket::Send(std::span<const std::uint8_t> bytes, const sockaddr_in& to) const {
    return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(bytes.size());
}

long UdpSocket::Receive(std::span<std::uint8_t> buffer, sockaddr_in& from) const {
    socklen_t length = sizeof from;
    const ssize_t received = recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC,
                                      reinterpret_cast<sockaddr*>(&from), &length);
    if (received < 0) return -1;
    if (length != sizeof from || from.sin_family != AF_INET) return 0;
    return static_cast<long>(received);
}

bool UdpSocket::Wait(int timeoutMs) const {
    pollfd entry{fd_, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace Iax
