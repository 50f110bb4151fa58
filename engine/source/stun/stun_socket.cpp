#include "stun_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in SocketAddress(const StunEndpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return address;
}

StunEndpoint EndpointOf(const sockaddr_in& address) {
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

std::optional<StunEndpoint> BoundPair(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return std::nullopt;
    }
    return EndpointOf(address);
}

}  // namespace

std::unique_ptr<StunSocket> StunSocket::Open(std::uint32_t address, std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    const sockaddr_in bound = SocketAddress({address, port});
    if (bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<StunSocket>(new StunSocket(fd));
}

std::unique_ptr<StunSocket> StunSocket::Adopt(int fd) {
    if (fd < 0) {
        return nullptr;
    }
    return std::unique_ptr<StunSocket>(new StunSocket(fd));
}

StunSocket::~StunSocket() {
    close(fd_);
}

bool StunSocket::send(const StunEndpoint& to, std::span<const std::uint8_t> datagram) {
    const sockaddr_in address = SocketAddress(to);
    return sendto(fd_, datagram.data(), datagram.size(), 0,
                  reinterpret_cast<const sockaddr*>(&address),
                  sizeof address) == static_cast<ssize_t>(datagram.size());
}

std::optional<std::size_t> StunSocket::receive(std::span<std::uint8_t> buffer, StunEndpoint& from) {
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    // MSG_TRUNC: a datagram longer than the buffer reports its real length.
    const ssize_t received = recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC,
                                      reinterpret_cast<sockaddr*>(&sender), &size);
    if (received < 0 || sender.sin_family != AF_INET) {
        return std::nullopt;
    }
    from = EndpointOf(sender);
    return static_cast<std::size_t>(received);
}

StunEndpoint StunSocket::local() const {
    return BoundPair(fd_).value_or(StunEndpoint{});
}

StunEndpoint StunSocket::localTowards(const StunEndpoint& to) const {
    StunEndpoint pair = local();
    if (pair.address != 0) {
        return pair;
    }
    // A connected probe socket learns the source address routing picks; it
    // sends nothing.
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return pair;
    }
    const sockaddr_in address = SocketAddress(to);
    if (connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        pair.address = BoundPair(probe).value_or(StunEndpoint{}).address;
    }
    close(probe);
    return pair;
}

std::optional<std::uint32_t> StunResolveHost(const std::string& host) {
    if (host.empty()) {
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const std::uint32_t result = ntohl(address->sin_addr.s_addr);
    freeaddrinfo(found);
    return result;
}
