#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// The far end's RTP socket in a call with a SIP test peer that has no media
// of its own: a UDP socket on 127.0.0.1 whose port the peer's SDP announces.
// It sees what the engine sends and sends RFC 4733 events back.
class RtpProbe {
  public:
    struct Packet {
        std::uint16_t sourcePort = 0;
        std::uint8_t payloadType = 0;
        std::vector<std::uint8_t> payload;
    };

    RtpProbe();
    ~RtpProbe();
    RtpProbe(const RtpProbe&) = delete;
    RtpProbe& operator=(const RtpProbe&) = delete;

    std::uint16_t port() const { return port_; }

    // The next RTP packet (RTCP and runts are skipped) within timeout.
    std::optional<Packet> Receive(std::chrono::milliseconds timeout);
    // The first packet of that payload type whose payload starts with
    // firstByte, within timeout.
    std::optional<Packet> AwaitPayload(std::uint8_t payloadType, std::uint8_t firstByte,
                                       std::chrono::milliseconds timeout);
    // One telephone-event packet (end bit set) to 127.0.0.1:port.
    void SendTelephoneEvent(std::uint16_t port, std::uint8_t payloadType, std::uint8_t event);
    // One packet of encoded audio, 20 ms (160 timestamp units) after the last one.
    void SendAudio(std::uint16_t port, std::uint8_t payloadType,
                   const std::vector<std::uint8_t>& payload);

  private:
    void Send(std::uint16_t port, std::uint8_t payloadType, bool marker,
              const std::vector<std::uint8_t>& payload);

    int socket_ = -1;
    std::uint16_t port_ = 0;
    std::uint16_t sequence_ = 1;
};
