#include "media/rtp/ortp_session.h"

#include <arpa/inet.h>
#include <ortp/ortp.h>

#include <cstring>
#include <mutex>

namespace CrvMedia {
namespace {

constexpr uint8_t kMaxPayloadType = 127;
// Header bytes read and written directly: oRTP's accessors cast the byte
// buffer to its header struct.
constexpr std::size_t kMarkerAndTypeOffset = 1;
constexpr std::size_t kTimestampOffset = 4;
constexpr uint8_t kMarkerBit = 0x80;
// The engine's jitter buffer resynchronises on jumps of this size too.
constexpr int kTimeJumpLimitMs = 500;

void InitialiseOrtpOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        ortp_init();
        // oRTP warns on stdout about every odd packet a peer sends; the media
        // path reports what matters through its own results.
        ortp_set_log_level("ortp", ORTP_FATAL);
    });
}

PayloadType* MakePayload(const PayloadType& model, uint32_t clockRate) {
    PayloadType* payload = payload_type_clone(&model);
    payload->clock_rate = static_cast<int>(clockRate);
    return payload;
}

// oRTP drops every packet older than the last one it handed out, so a peer
// whose timeline jumps back (a restarted stream, or one stray packet from far
// ahead) would be silenced until its clock caught up. A jump is noted here and
// the session resynchronised once the packet in hand is out of its queue.
void NoteTimestampJump(RtpSession* session, void*, void*, void*) {
    *static_cast<bool*>(rtp_session_get_data(session)) = true;
}

}  // namespace

std::unique_ptr<OrtpSession> OrtpSession::Create(const Config& config) {
    if (config.sendPayloadType > kMaxPayloadType || config.receivePayloadType > kMaxPayloadType ||
        config.sendEventPayloadType > kMaxPayloadType) {
        return nullptr;
    }
    InitialiseOrtpOnce();
    std::unique_ptr<OrtpSession> made(new OrtpSession());
    made->sendProfile_ = rtp_profile_new("ringova-send");
    made->receiveProfile_ = rtp_profile_new("ringova-receive");
    // Not under the name "telephone-event": oRTP would then take every
    // received packet of that number for itself, and the engine would never
    // see the peer's digits.
    rtp_profile_set_payload(made->sendProfile_, config.sendEventPayloadType,
                            MakePayload(payload_type_pcmu8000, config.clockRate));
    // After the event entry, so that a codec sharing its number wins.
    rtp_profile_set_payload(made->sendProfile_, config.sendPayloadType,
                            MakePayload(payload_type_pcmu8000, config.clockRate));
    rtp_profile_set_payload(made->receiveProfile_, config.receivePayloadType,
                            MakePayload(payload_type_pcmu8000, config.clockRate));

    made->session_ = rtp_session_new(RTP_SESSION_SENDRECV);
    RtpSession* session = made->session_;
    rtp_session_set_scheduling_mode(session, 0);
    rtp_session_set_blocking_mode(session, 0);
    rtp_session_set_send_profile(session, made->sendProfile_);
    rtp_session_set_recv_profile(session, made->receiveProfile_);
    rtp_session_set_send_payload_type(session, config.sendPayloadType);
    rtp_session_set_recv_payload_type(session, config.receivePayloadType);
    // Last: setting the receive payload type sets up oRTP's jitter control
    // again. Its adaptive part would also rewrite received timestamps.
    rtp_session_enable_jitter_buffer(session, FALSE);
    rtp_session_enable_adaptive_jitter_compensation(session, FALSE);
    rtp_session_set_data(session, &made->timelineJumped_);
    rtp_session_signal_connect(session, "timestamp_jump", &NoteTimestampJump, nullptr);
    rtp_session_set_time_jump_limit(session, kTimeJumpLimitMs);
    // A port another socket holds is an error, not a port to share.
    rtp_session_set_reuseaddr(session, FALSE);
    if (rtp_session_set_local_addr(session, config.localAddress.c_str(), config.localPort,
                                   config.localPort + 1) != 0) {
        return nullptr;
    }
    return made;
}

OrtpSession::~OrtpSession() {
    ReleaseHeld();
    if (next_ != nullptr) freemsg(next_);
    if (session_ != nullptr) rtp_session_destroy(session_);
    if (sendProfile_ != nullptr) rtp_profile_destroy(sendProfile_);
    if (receiveProfile_ != nullptr) rtp_profile_destroy(receiveProfile_);
}

bool OrtpSession::SetRemote(const std::string& address, uint16_t rtpPort) {
    return rtp_session_set_remote_addr_and_port(session_, address.c_str(), rtpPort, rtpPort + 1) ==
           0;
}

bool OrtpSession::Send(uint8_t payloadType, bool marker, uint32_t timestamp, const uint8_t* payload,
                       std::size_t length) {
    mblk_t* packet = rtp_session_create_packet(session_, RTP_FIXED_HEADER_SIZE, payload, length);
    if (packet == nullptr) return false;
    packet->b_rptr[kMarkerAndTypeOffset] =
        static_cast<uint8_t>((marker ? kMarkerBit : 0) | (payloadType & kMaxPayloadType));
    // oRTP takes the packet whatever happens.
    return rtp_session_sendm_with_ts(session_, packet, timestamp) >= 0;
}

bool OrtpSession::SendKeepAlive(uint8_t payloadType, uint32_t timestamp) {
    const bool rtp = Send(payloadType, false, timestamp, nullptr, 0);
    constexpr std::size_t kReceiverReportBytes = 8;
    constexpr uint8_t kVersion2 = 0x80;
    constexpr uint8_t kReceiverReport = 201;
    mblk_t* report = allocb(kReceiverReportBytes, 0);
    report->b_wptr[0] = kVersion2;
    report->b_wptr[1] = kReceiverReport;
    // The length in 32-bit words, less one.
    const uint16_t words = htons(kReceiverReportBytes / 4 - 1);
    const uint32_t ssrc = htonl(rtp_session_get_send_ssrc(session_));
    std::memcpy(report->b_wptr + 2, &words, sizeof words);
    std::memcpy(report->b_wptr + 4, &ssrc, sizeof ssrc);
    report->b_wptr += kReceiverReportBytes;
    report->b_cont = rtp_session_create_rtcp_sdes_packet(session_, FALSE);
    msgpullup(report, static_cast<std::size_t>(-1));
    // oRTP takes the packet whatever happens, and answers 0 once it left.
    return rtp_session_rtcp_sendm_raw(session_, report) >= 0 && rtp;
}

void OrtpSession::ReadSockets() {
    ReleaseHeld();
    // With oRTP's jitter buffer off packets come out in arrival order and the
    // timestamp asked for plays no part, except that oRTP reads its sockets
    // only when it differs from the previous call's.
    next_ = rtp_session_recvm_with_ts(session_, ++receiveCalls_);
    ResyncAfterJump();
}

bool OrtpSession::Receive(Packet& packet) {
    ReleaseHeld();
    if (next_ != nullptr) {
        held_ = next_;
        next_ = nullptr;
    } else {
        held_ = rtp_session_recvm_with_ts(session_, receiveCalls_);
        ResyncAfterJump();
    }
    if (held_ == nullptr) return false;
    unsigned char* payload = nullptr;
    const int length = rtp_get_payload(held_, &payload);
    // oRTP has checked the header's length and turned its fields to host order.
    const uint8_t markerAndType = held_->b_rptr[kMarkerAndTypeOffset];
    packet.payloadType = markerAndType & kMaxPayloadType;
    packet.marker = (markerAndType & kMarkerBit) != 0;
    std::memcpy(&packet.timestamp, held_->b_rptr + kTimestampOffset, sizeof packet.timestamp);
    packet.payload = payload;
    packet.length = length > 0 && payload != nullptr ? static_cast<std::size_t>(length) : 0;
    // oRTP asks its sockets for receive stamps and keeps them here.
    packet.arrivalUs = int64_t{held_->timestamp.tv_sec} * 1'000'000 + held_->timestamp.tv_usec;
    return true;
}

uint16_t OrtpSession::LocalPort() const {
    return static_cast<uint16_t>(rtp_session_get_local_port(session_));
}

void OrtpSession::ReleaseHeld() {
    if (held_ != nullptr) {
        freemsg(held_);
        held_ = nullptr;
    }
}

void OrtpSession::ResyncAfterJump() {
    if (timelineJumped_) {
        timelineJumped_ = false;
        rtp_session_resync(session_);
    }
}

}  // namespace CrvMedia
