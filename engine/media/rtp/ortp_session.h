#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct _RtpSession;
struct _RtpProfile;
struct msgb;

namespace CrvMedia {

// One RTP session with its RTCP on oRTP, bound to a local address and an even
// port (RTCP on port + 1). oRTP's own jitter compensation and scheduling are
// off: the caller polls for packets and schedules playout itself. RTCP is sent
// and received by oRTP at its default rules while packets are sent and polled.
//
// oRTP handles telephone events itself when the receive profile names them, so
// the receive profile carries only the codec: every packet, events included,
// reaches the caller, who filters by payload type.
//
// Threads: one thread at a time (the media source's owner between its thread's
// runs, or its thread). Sockets are closed on destruction.
class OrtpSession {
  public:
    struct Config {
        std::string localAddress;
        uint16_t localPort = 0;
        uint32_t clockRate = 8000;
        uint8_t sendPayloadType = 0;
        uint8_t receivePayloadType = 0;
        uint8_t sendEventPayloadType = 101;
    };

    // A received packet; payload stays valid until the next ReadSockets or
    // Receive, or the session's end.
    struct Packet {
        uint8_t payloadType = 0;
        bool marker = false;
        uint32_t timestamp = 0;
        const uint8_t* payload = nullptr;
        std::size_t length = 0;
        // When the kernel received it, in microseconds of the system clock;
        // 0 when the socket did not say.
        int64_t arrivalUs = 0;
    };

    // nullptr when a payload type is not 0..127 or the address cannot be bound.
    static std::unique_ptr<OrtpSession> Create(const Config& config);
    ~OrtpSession();
    OrtpSession(const OrtpSession&) = delete;
    OrtpSession& operator=(const OrtpSession&) = delete;

    // Where packets go (RTCP to rtpPort + 1). false for an address oRTP
    // cannot resolve.
    bool SetRemote(const std::string& address, uint16_t rtpPort);

    // Sends one packet. The session's send payload type is switched to
    // payloadType for this packet only. false when nothing could be sent.
    bool Send(uint8_t payloadType, bool marker, uint32_t timestamp, const uint8_t* payload,
              std::size_t length);

    // Keeps the NAT bindings of both ports alive while no media flows: an RTP
    // packet of payloadType with no payload, and the shortest compound RTCP
    // packet (a receiver report of no sources with this side's SDES). false
    // when either could not be sent.
    bool SendKeepAlive(uint8_t payloadType, uint32_t timestamp);

    // Reads every datagram waiting in the RTP and RTCP sockets into the
    // session, for Receive to hand out. Once per step: oRTP reads both
    // sockets until they are empty, so a read per packet would cost two
    // system calls more for every packet.
    void ReadSockets();
    // Takes the next packet of those read; false when none is left. Reads no
    // socket itself.
    bool Receive(Packet& packet);

    uint16_t LocalPort() const;

  private:
    OrtpSession() = default;
    void ReleaseHeld();
    void ResyncAfterJump();

    _RtpSession* session_ = nullptr;
    _RtpProfile* sendProfile_ = nullptr;
    _RtpProfile* receiveProfile_ = nullptr;
    msgb* held_ = nullptr;
    // The first packet of the last read, not yet handed out.
    msgb* next_ = nullptr;
    uint32_t receiveCalls_ = 0;
    bool timelineJumped_ = false;
};

}  // namespace CrvMedia
