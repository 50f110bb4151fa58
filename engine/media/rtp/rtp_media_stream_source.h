#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/audio_codec.h"
#include "media/audio_ring_buffer.h"
#include "media/codec_id.h"
#include "media/jitter_buffer.h"
#include "media/media_source_recording.h"
#include "media/media_stream_source.h"
#include "media/rtp/dtmf_sender.h"
#include "media/rtp/ortp_session.h"
#include "playback_compensator.h"

namespace CrvMedia {

// A SIP call's voice as RTP with RTCP, and its DTMF as RFC 2833 telephone
// events, over one oRTP session.
//
// Read/Pull give the decoded audio received from the peer, Write/Push take
// audio to encode and send; both are 16-bit PCM at 8000 Hz, the rate every
// codec of the engine encodes and decodes (the RTP clock of the wide Speex
// identifiers is 16 or 32 kHz, but their audio is narrowband). One thread per
// started source, at the lowest real-time priority (never above a sound
// callback's), wakes once per packet time, on the send cadence: it takes the
// packets that arrived (into the jitter buffer at the kernel's receive time,
// payload-type filter, digits reported), plays out every frame due within
// half a packet time either side (decode or conceal into the receive ring),
// sends (one codec frame per packet time, then the DTMF sender) and records.
// A frame thus plays at most half a packet time early or late, well inside
// the jitter buffer's delay, and a call costs one wake-up per packet time
// rather than one per arrival, send and playout. Received payloads live in
// storage made at Open: no packet allocates.
//
// Ownership: the source owns its session, codec, rings and jitter buffer.
// Threads: the owner (the SIP call, on the SIP thread) makes, opens, starts,
// stops, closes, changes the direction and the remote address and enqueues
// DTMF; the device callback calls Read and Write; Pull and Push may come from
// a conference mixer; the digit callback runs on the source's thread with no
// lock of the source held. Open, Start, Stop, Close and SetMediaDirection
// must not run concurrently with each other.
class RtpMediaStreamSource : public MediaStreamSource {
  public:
    static constexpr uint32_t kRingBytes = 2048;
    static constexpr int32_t kDecodeRoomSamples = 512;
    // The PCM rate of every codec, and so of the source's audio.
    static constexpr uint16_t kAudioRate = 8000;

    struct Settings {
        CodecId codec = CodecId::Ulaw;
        // The address to bind (tests use 127.0.0.1) and the even RTP port from
        // RtpPortManager; RTCP uses port + 1.
        std::string localAddress = "0.0.0.0";
        uint16_t localPort = 0;
        // Empty: no packet leaves until SetRemote names the peer.
        std::string remoteAddress;
        uint16_t remotePort = 0;
        // This side's payload types...
        uint8_t sendPayloadType = 0;
        uint8_t sendEventPayloadType = 101;
        // ... and what the peer announced.
        uint8_t receivePayloadType = 0;
        uint8_t receiveEventPayloadType = 101;
        Direction direction = kBoth;
        // Told every telephone event packet's event code (may be empty).
        std::function<void(uint8_t eventCode)> dtmfReceived;
        // The process-wide compensator switch as it stands when the call's media starts.
        bool compensate = true;
    };

    explicit RtpMediaStreamSource(const Settings& settings);
    ~RtpMediaStreamSource() override;

    // NotAvailable when the codec does not exist or is never packetised, a ring or the
    // jitter buffer cannot be made, or the address cannot be bound.
    Result Open() override;
    Result Close() override;
    // NotAvailable unless open.
    Result Start() override;
    Result Stop() override;
    Result Pull(uint8_t* buffer, int32_t* length) override;
    Result Push(const uint8_t* buffer, int32_t length) override;
    Result Read(uint8_t* buffer, int32_t* length) override;
    Result Write(const uint8_t* buffer, int32_t length) override;

    // Queues a digit: event code 0..15 for "0123456789*#ABCD", duration in ms.
    // InvalidArgument for an event code or duration out of range.
    Result SendDtmf(uint8_t eventCode, int32_t durationMs);
    // Turns sending and receiving on or off in place: the sockets, the RTP
    // stream (SSRC, sequence, timestamps) and the thread carry on. What was
    // buffered for a side that stops is dropped.
    void SetMediaDirection(Direction direction);
    // Records into recorder (not owned; it must outlive StopRecording) the
    // audio sent (mode 0), received (1) or both mixed (2), one codec frame
    // every 20 ms. Starting again replaces recorder and mode.
    void StartRecording(FileMediaStreamSource* recorder, int32_t mode);
    // Once this returns the source no longer touches the recorder.
    void StopRecording();
    bool Recording() const { return recording_.Recording(); }

    // A payload type no call of the engine uses (unassigned in RFC 3551):
    // receivers drop packets of it.
    static constexpr uint8_t kKeepAlivePayloadType = 20;
    // A stopped source sends nothing, and a NAT in front of it would forget
    // its ports' bindings: one RTP packet of kKeepAlivePayloadType without
    // payload and one RTCP receiver report keep them (RFC 6263). Owner's
    // thread. false unless open, stopped, with a remote, and both were sent.
    bool SendKeepAlive();

    // Where packets go from now on. NotAvailable for an address that cannot be used.
    Result SetRemote(const std::string& address, uint16_t port);

    bool IsOpen() const { return opened_; }
    CodecId Codec() const { return settings_.codec; }
    uint32_t ClockRate() const { return clockRate_; }
    uint16_t PacketTime() const { return packetTime_; }
    // The jitter buffer's current delay in ms; 0 when closed.
    int32_t JitterDelay() const;

    // The media thread's steps, each answering the time of its next run.
    // Public so that a test or fuzzer can drive an opened source that it has
    // not started; never call them on a started source.
    int32_t ReceiveStep(int32_t now);
    int32_t SendStep(int32_t now);

    // Most bytes of one received payload kept; longer ones are dropped.
    static constexpr std::size_t kMaxPayloadBytes = 1500;
    // Received payloads held at once (jitter buffer and the one in hand).
    static constexpr std::size_t kPayloadSlots = 64;

  private:
    class ReceiveRingAdapter;
    struct Payload {
        std::size_t length = 0;
        std::array<uint8_t, kMaxPayloadBytes> bytes{};
    };

    void Run();
    // Under the session mutex: the packets waiting in the sockets go to the
    // jitter buffer, or are dropped when not receiving. True when it stopped
    // at its per-step limit with packets left.
    bool TakeArrived(int32_t now);
    void PlayOut(int32_t now);
    // Under the session mutex: every frame due by now + half a packet time.
    void PlayOutDue(int32_t now);
    void ReportDigits();
    void WriteReceived(const int16_t* samples, int32_t count);
    void SendDtmfPackets(int32_t now);
    void ReleaseBufferedFrames();
    void ReleasePayload(void* payload);
    bool Receives() const;
    bool Sends() const;

    Settings settings_;
    uint32_t clockRate_ = 0;
    uint16_t packetTime_ = 0;
    uint32_t timestampIncrement_ = 0;
    std::unique_ptr<AudioCodec> codec_;

    std::unique_ptr<OrtpSession> session_;
    std::unique_ptr<AudioRingBuffer> receiveRing_;
    std::unique_ptr<AudioRingBuffer> sendRing_;
    std::unique_ptr<JitterBuffer> jitter_;
    DtmfSender dtmf_;
    MediaSourceRecording recording_;
    uint32_t sendTimestamp_ = 0;
    uint32_t eventTimestamp_ = 0;

    // Read's state: the device callback's alone.
    std::unique_ptr<PlaybackCompensator> playback_;
    std::unique_ptr<ReceiveRingAdapter> playbackRing_;

    // Made at Open; the free list hands slots to arrivals and takes them
    // back when played, late, refused or flushed.
    std::vector<Payload> payloads_;
    std::vector<Payload*> freePayloads_;
    // Digits of the step in progress, reported once the session mutex is
    // released; more per step than this are dropped.
    std::array<uint8_t, 16> digits_{};
    std::size_t digitCount_ = 0;

    // The oRTP session is not thread-safe: the media thread's steps and
    // SetRemote and SetMediaDirection on the owner's thread take turns. The
    // jitter buffer, which a direction change replaces, is under it too.
    mutable std::mutex sessionMutex_;
    bool opened_ = false;
    int32_t nextSend_ = 0;
    std::atomic<bool> running_ = false;
    // Stop writes it to wake the thread from poll().
    int wake_ = -1;
    std::thread thread_;
};

}  // namespace CrvMedia
