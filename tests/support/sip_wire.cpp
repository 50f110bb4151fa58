#include "sip_wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

UdpWire::UdpWire() : socket_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in local = LoopbackAddress(0);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
}

UdpWire::~UdpWire() {
    ::close(socket_);
}

void UdpWire::Send(std::uint16_t to, const std::string& datagram) const {
    const sockaddr_in peer = LoopbackAddress(to);
    ::sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&peer),
             sizeof peer);
}

std::string UdpWire::Receive(std::chrono::milliseconds timeout) const {
    pollfd wait{socket_, POLLIN, 0};
    std::string datagram;
    if (::poll(&wait, 1, static_cast<int>(timeout.count())) == 1) {
        char buffer[65536];
        const auto size = ::recv(socket_, buffer, sizeof buffer, 0);
        if (size > 0) datagram.assign(buffer, static_cast<std::size_t>(size));
    }
    return datagram;
}

std::string OptionsReply(std::uint16_t port, std::chrono::milliseconds timeout) {
    const UdpWire wire;
    const std::string local = std::to_string(wire.port());
    const std::string tag = std::to_string(::getpid()) + "-" + local;
    wire.Send(port, "OPTIONS sip:127.0.0.1:" + std::to_string(port) +
                        " SIP/2.0\r\n"
                        "Via: SIP/2.0/UDP 127.0.0.1:" +
                        local + ";branch=z9hG4bKprobe" + tag +
                        "\r\n"
                        "From: <sip:probe@127.0.0.1>;tag=" +
                        tag +
                        "\r\nTo: <sip:127.0.0.1>\r\n"
                        "Call-ID: probe-" +
                        tag +
                        "@127.0.0.1\r\nCSeq: 1 OPTIONS\r\n"
                        "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
    return wire.Receive(timeout);
}

std::string HeaderValue(const std::string& message, const std::string& name) {
    std::size_t line = message.find("\r\n");
    while (line != std::string::npos && line + 2 < message.size()) {
        const std::size_t start = line + 2;
        const std::size_t end = message.find("\r\n", start);
        const std::string text = message.substr(start, end - start);
        if (text.size() > name.size() && text[name.size()] == ':' &&
            strncasecmp(text.c_str(), name.c_str(), name.size()) == 0) {
            const std::size_t value = text.find_first_not_of(' ', name.size() + 1);
            return value == std::string::npos ? "" : text.substr(value);
        }
        line = end;
    }
    return "";
}

void SendUdp(std::uint16_t port, const std::string& datagram) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in peer = LoopbackAddress(port);
    ::sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&peer),
             sizeof peer);
    ::close(s);
}
