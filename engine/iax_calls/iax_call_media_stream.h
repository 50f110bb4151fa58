#pragma once

#include <cstdint>
#include <memory>

#include "call_media_stream.h"
#include "device_routing.h"
#include "iax_media_stream_source.h"

class AudioLayer;

// An IAX2 call's media as its state machine switches it: one IAX2 media
// source, routed through the device tables like every call's media.
// Switching both directions off (hold, hang-up) stops the source.
//
// Threads: made, switched and destroyed under the owning call's lock;
// voice arrives through DeliverVoice from the IAX event thread, under that
// same lock.
class IaxCallMediaStream final : public CallMediaStream {
  public:
    // Null when the source cannot be opened (a codec the engine lacks).
    // audio may be null: the media then runs on the network only.
    static std::unique_ptr<IaxCallMediaStream> Open(
        CrvMedia::IaxMediaStreamSource::Settings settings, AudioLayer* audio);
    ~IaxCallMediaStream() override;

    std::int32_t codec() const override;
    void setDirections(bool send, bool receive) override;
    void startRecording(CrvMedia::FileMediaStreamSource* recorder, std::int32_t mode) override;
    void stopRecording() override;

    void DeliverVoice(const std::uint8_t* data, std::size_t length, std::uint32_t timestampMs);
    CrvMedia::IaxMediaStreamSource& source() { return *source_; }

  private:
    IaxCallMediaStream(std::unique_ptr<CrvMedia::IaxMediaStreamSource> source, AudioLayer* audio);

    std::unique_ptr<CrvMedia::IaxMediaStreamSource> source_;
    DeviceRouting routing_;
};
