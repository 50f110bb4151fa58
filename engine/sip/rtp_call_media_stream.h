#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "call_media_stream.h"
#include "device_routing.h"
#include "media/rtp/rtp_media_stream_source.h"

class AudioLayer;

// A SIP call's media as its state machine switches it: one RTP media source
// on the call's port, played through the speaker table while it receives and
// fed from the microphone table while it sends. Switching both directions
// off (hold, hangup) stops the source but keeps its port bound, so a resumed
// call sends from the same address it announced. While the call is in a
// conference the source stays out of the tables: the conference moves its
// audio.
//
// Threads: made, switched and destroyed under the owning call's lock (the
// client thread or the SIP thread); the device callback reaches the source
// only through the tables.
class RtpCallMediaStream final : public CallMediaStream {
  public:
    // Null when the source cannot be opened (no such codec, port in use).
    // audio may be null: the media then runs on the network only.
    static std::unique_ptr<RtpCallMediaStream> Open(
        const CrvMedia::RtpMediaStreamSource::Settings& settings, AudioLayer* audio);
    ~RtpCallMediaStream() override;

    std::int32_t codec() const override;
    void setDirections(bool send, bool receive) override;
    void startRecording(CrvMedia::FileMediaStreamSource* recorder, std::int32_t mode) override;
    void stopRecording() override;
    CrvMedia::MediaStreamSource* source() override { return source_.get(); }
    void setConferenced(bool conferenced) override;

    // Event code 0..15 for "0123456789*#ABCD"; InvalidArgument when out of
    // range.
    Result SendDtmf(std::int32_t eventCode, std::int32_t durationMs);
    // See RtpMediaStreamSource::SendKeepAlive: only while both directions
    // are off.
    void SendKeepAlive() { source_->SendKeepAlive(); }
    const std::string& remoteAddress() const { return remoteAddress_; }
    std::uint16_t remotePort() const { return remotePort_; }

  private:
    RtpCallMediaStream(std::unique_ptr<CrvMedia::RtpMediaStreamSource> source, AudioLayer* audio,
                       std::string remoteAddress, std::uint16_t remotePort);
    std::unique_ptr<CrvMedia::RtpMediaStreamSource> source_;
    // Declared after the source: it leaves the tables before the source goes.
    DeviceRouting routing_;
    std::string remoteAddress_;
    std::uint16_t remotePort_;
};
