#include "rtp_call_media_stream.h"

#include "audio_layer.h"
#include "engine_log.h"
#include "media/device_source_tables.h"

using CrvMedia::DeviceSourceTables;
using CrvMedia::MediaStreamSource;
using CrvMedia::RtpMediaStreamSource;

std::unique_ptr<RtpCallMediaStream> RtpCallMediaStream::Open(
    const RtpMediaStreamSource::Settings& settings, AudioLayer* audio) {
    auto source = std::make_unique<RtpMediaStreamSource>(settings);
    if (const int opened = source->Open(); opened != 0) {
        EngineLog::Write("media: no RTP source on %s:%u for codec %d (%d)\n",
                         settings.localAddress.c_str(), settings.localPort,
                         static_cast<int>(settings.codec), opened);
        return nullptr;
    }
    return std::unique_ptr<RtpCallMediaStream>(new RtpCallMediaStream(
        std::move(source), audio, settings.remoteAddress, settings.remotePort));
}

RtpCallMediaStream::RtpCallMediaStream(std::unique_ptr<RtpMediaStreamSource> source,
                                       AudioLayer* audio, std::string remoteAddress,
                                       std::uint16_t remotePort)
    : source_(std::move(source)),
      audio_(audio),
      remoteAddress_(std::move(remoteAddress)),
      remotePort_(remotePort) {}

RtpCallMediaStream::~RtpCallMediaStream() {
    // Out of the tables first: the device callback may be reading it.
    Route(DeviceSourceTables::kSpeaker, toSpeaker_, false);
    Route(DeviceSourceTables::kMicrophone, fromMicrophone_, false);
    source_->Close();
}

std::int32_t RtpCallMediaStream::codec() const {
    return static_cast<std::int32_t>(source_->Codec());
}

void RtpCallMediaStream::setDirections(bool send, bool receive) {
    sends_ = send;
    receives_ = receive;
    if (!send && !receive) {
        Route(DeviceSourceTables::kSpeaker, toSpeaker_, false);
        Route(DeviceSourceTables::kMicrophone, fromMicrophone_, false);
        source_->Stop();
        return;
    }
    const auto direction = send && receive ? MediaStreamSource::kBoth
                           : send          ? MediaStreamSource::kConsumer
                                           : MediaStreamSource::kProducer;
    if (source_->GetDirection() != direction) {
        Route(DeviceSourceTables::kSpeaker, toSpeaker_, false);
        Route(DeviceSourceTables::kMicrophone, fromMicrophone_, false);
        source_->SetMediaDirection(direction);
    }
    if (!source_->IsStarted() && source_->Start() != 0) {
        EngineLog::Write("media: RTP source did not start\n");
        return;
    }
    RouteToDevice();
}

void RtpCallMediaStream::setConferenced(bool conferenced) {
    conferenced_ = conferenced;
    if (!conferenced && !source_->IsStarted()) return;
    RouteToDevice();
}

void RtpCallMediaStream::RouteToDevice() {
    Route(DeviceSourceTables::kSpeaker, toSpeaker_, receives_ && !conferenced_);
    Route(DeviceSourceTables::kMicrophone, fromMicrophone_, sends_ && !conferenced_);
}

void RtpCallMediaStream::Route(std::int32_t table, bool& routed, bool wanted) {
    if (routed == wanted || audio_ == nullptr) return;
    if (wanted) {
        const int attached = audio_->Attach(table, source_.get());
        // Without a device the call still runs on the network; the log tells why it is silent.
        if (attached != 0) {
            EngineLog::Write("media: sound table %d refused the call's source (%d)\n", table,
                             attached);
            return;
        }
    } else {
        audio_->Detach(table, source_->GetId());
    }
    routed = wanted;
}

void RtpCallMediaStream::startRecording(CrvMedia::FileMediaStreamSource* recorder,
                                        std::int32_t mode) {
    source_->StartRecording(recorder, mode);
}

void RtpCallMediaStream::stopRecording() {
    source_->StopRecording();
}

int RtpCallMediaStream::SendDtmf(std::int32_t eventCode, std::int32_t durationMs) {
    if (eventCode < 0 || eventCode > 15) return -1;
    return source_->SendDtmf(static_cast<std::uint8_t>(eventCode), durationMs);
}
