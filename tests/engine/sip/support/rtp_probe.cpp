#include "rtp_probe.h"

#include "sip_wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

RtpProbe::RtpProbe() : socket_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no UDP socket on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

RtpProbe::~RtpProbe() {
    if (socket_ >= 0) ::close(socket_);
}

std::optional<RtpProbe::Packet> RtpProbe::Receive(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::uint8_t buffer[2048];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{socket_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t size = ::recvfrom(socket_, buffer, sizeof buffer, 0,
                                        reinterpret_cast<sockaddr*>(&from), &length);
        constexpr ssize_t kHeader = 12;
        if (size <= kHeader || (buffer[0] >> 6) != 2) continue;
        const std::uint8_t payloadType = buffer[1] & 0x7f;
        // RTCP packet types 200..204 show up as payload types 72..76.
        if (payloadType >= 72 && payloadType <= 76) continue;
        const std::size_t header = kHeader + 4u * (buffer[0] & 0x0f);
        if (static_cast<std::size_t>(size) <= header) continue;
        return Packet{ntohs(from.sin_port), payloadType,
                      std::vector<std::uint8_t>(buffer + header, buffer + size)};
    }
}

std::optional<RtpProbe::Packet> RtpProbe::AwaitPayload(std::uint8_t payloadType,
                                                       std::uint8_t firstByte,
                                                       std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        auto packet = Receive(left);
        if (packet && packet->payloadType == payloadType && packet->payload.at(0) == firstByte) {
            return packet;
        }
    }
    return std::nullopt;
}

void RtpProbe::SendTelephoneEvent(std::uint16_t port, std::uint8_t payloadType,
                                  std::uint8_t event) {
    // End bit, volume 10, 800 samples.
    Send(port, payloadType, true, {event, 0x8a, 0x03, 0x20});
}

void RtpProbe::SendAudio(std::uint16_t port, std::uint8_t payloadType,
                         const std::vector<std::uint8_t>& payload) {
    Send(port, payloadType, false, payload);
}

void RtpProbe::Send(std::uint16_t port, std::uint8_t payloadType, bool marker,
                    const std::vector<std::uint8_t>& payload) {
    const std::uint16_t sequence = sequence_++;
    const std::uint32_t timestamp = 160u * sequence;
    std::vector<std::uint8_t> packet = {
        0x80, static_cast<std::uint8_t>((marker ? 0x80 : 0) | payloadType),
        static_cast<std::uint8_t>(sequence >> 8), static_cast<std::uint8_t>(sequence),
        static_cast<std::uint8_t>(timestamp >> 24), static_cast<std::uint8_t>(timestamp >> 16),
        static_cast<std::uint8_t>(timestamp >> 8), static_cast<std::uint8_t>(timestamp),
        0x12, 0x34, 0x56, 0x78};  // SSRC
    packet.insert(packet.end(), payload.begin(), payload.end());
    const sockaddr_in address = LoopbackAddress(port);
    ::sendto(socket_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&address),
             sizeof address);
}
