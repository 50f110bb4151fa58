#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/audio_codec.h"
#include "media/audio_ring_buffer.h"
#include "media/codec_id.h"
#include "media/jitter_buffer.h"
#include "media/media_source_recording.h"
#include "media/media_stream_source.h"

namespace CrvMedia {

// An IAX2 call's voice. The signalling side hands received voice frames in
// (PutVoice) and takes encoded frames out through the send function; in
// between, the source is the media path every call shares: a jitter buffer,
// the call's codec, a receive and a send ring for the device tables (or a
// conference), and the recording feeds.
//
// Read/Pull give the decoded audio received, Write/Push take audio to encode
// and send; both 16-bit PCM at 8000 Hz. One thread per started source sleeps
// until its next playout or send deadline (or an arrival when nothing was
// ever received) and never calls the signalling layer except through the
// send function.
//
// Threads: the owner (the call, under its lock) opens, starts, stops,
// closes and changes the direction; PutVoice comes from the IAX event
// thread; the device callback calls Read and Write; Pull and Push may come
// from a conference mixer; the send function runs on the source's thread
// with no lock of the source held.
class IaxMediaStreamSource : public MediaStreamSource {
  public:
    static constexpr uint32_t kRingBytes = 2048;
    static constexpr uint16_t kAudioRate = 8000;
    static constexpr std::size_t kMaxPayloadBytes = 1024;
    static constexpr std::size_t kPayloadSlots = 64;

    // Hands one encoded frame and its sample count to the network.
    using SendVoice = std::function<void(const uint8_t* data, int32_t length, int32_t samples)>;

    struct Settings {
        CodecId codec = CodecId::Ulaw;
        Direction direction = kBoth;
        SendVoice send;
    };

    explicit IaxMediaStreamSource(Settings settings);
    ~IaxMediaStreamSource() override;

    // NotAvailable when the codec does not exist or is never packetised.
    Result Open() override;
    Result Close() override;
    // NotAvailable unless open.
    Result Start() override;
    Result Stop() override;
    Result Pull(uint8_t* buffer, int32_t* length) override;
    Result Push(const uint8_t* buffer, int32_t length) override;
    Result Read(uint8_t* buffer, int32_t* length) override;
    Result Write(const uint8_t* buffer, int32_t length) override;

    // One received voice payload with its IAX2 timestamp (ms). Dropped
    // unless started and receiving, when empty or longer than
    // kMaxPayloadBytes, or when every slot is taken.
    void PutVoice(const uint8_t* data, std::size_t length, uint32_t timestampMs);
    // Switches sending and receiving in place; what was buffered for a side
    // that stops is dropped.
    void SetMediaDirection(Direction direction);
    // As for the RTP source: recorder not owned, alive until StopRecording.
    void StartRecording(FileMediaStreamSource* recorder, int32_t mode);
    void StopRecording();

    CodecId Codec() const { return settings_.codec; }
    uint16_t PacketTime() const { return packetTime_; }

  private:
    struct Payload {
        std::size_t length = 0;
        std::array<uint8_t, kMaxPayloadBytes> bytes{};
    };

    void Run();
    // Under mutex_: decodes or conceals one frame into the receive ring.
    void PlayOut(int32_t now);
    // Under mutex_: one codec frame from the send ring, encoded into out;
    // its length, or 0 when nothing is to be sent.
    int32_t TakeSendFrame(uint8_t* out, int32_t room);
    void ReleaseBuffered();
    bool Receives() const;
    bool Sends() const;

    Settings settings_;
    uint16_t packetTime_ = 0;
    std::unique_ptr<AudioCodec> codec_;
    std::unique_ptr<AudioRingBuffer> receiveRing_;
    std::unique_ptr<AudioRingBuffer> sendRing_;
    MediaSourceRecording recording_;

    // Guards the jitter buffer, the payload slots and the thread's schedule.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<JitterBuffer> jitter_;
    std::vector<Payload> payloads_;
    std::vector<Payload*> freePayloads_;
    int32_t nextSend_ = 0;
    bool opened_ = false;
    bool running_ = false;
    std::thread thread_;
};

}  // namespace CrvMedia
