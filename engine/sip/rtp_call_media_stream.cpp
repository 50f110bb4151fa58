#include "rtp_call_media_stream.h"

#include "engine_log.h"

using CrvMedia::RtpMediaStreamSource;

std::unique_ptr<RtpCallMediaStream> RtpCallMediaStream::Open(
    const RtpMediaStreamSource::Settings& settings, AudioLayer* audio) {
    auto source = std::make_unique<RtpMediaStreamSource>(settings);
    if (const Result opened = source->Open(); opened != Result::Ok) {
        EngineLog::Write("media: no RTP source on %s:%u for codec %d (%d)\n",
                         settings.localAddress.c_str(), settings.localPort,
                         static_cast<int>(settings.codec), static_cast<int>(opened));
        return nullptr;
    }
    return std::unique_ptr<RtpCallMediaStream>(new RtpCallMediaStream(
        std::move(source), audio, settings.remoteAddress, settings.remotePort));
}

RtpCallMediaStream::RtpCallMediaStream(std::unique_ptr<RtpMediaStreamSource> source,
                                       AudioLayer* audio, std::string remoteAddress,
                                       std::uint16_t remotePort)
    : source_(std::move(source)),
      routing_(audio, *source_),
      remoteAddress_(std::move(remoteAddress)),
      remotePort_(remotePort) {}

RtpCallMediaStream::~RtpCallMediaStream() {
    // Out of the tables first: the device callback may be reading it.
    routing_.Route(false, false);
    source_->Close();
}

std::int32_t RtpCallMediaStream::codec() const {
    return static_cast<std::int32_t>(source_->Codec());
}

void RtpCallMediaStream::setDirections(bool send, bool receive) {
    SwitchDirections(*source_, routing_, send, receive);
}

void RtpCallMediaStream::setConferenced(bool conferenced) {
    routing_.SetConferenced(conferenced);
}

void RtpCallMediaStream::startRecording(CrvMedia::FileMediaStreamSource* recorder,
                                        std::int32_t mode) {
    source_->StartRecording(recorder, mode);
}

void RtpCallMediaStream::stopRecording() {
    source_->StopRecording();
}

Result RtpCallMediaStream::SendDtmf(std::int32_t eventCode, std::int32_t durationMs) {
    if (eventCode < 0 || eventCode > 15) return Result::InvalidArgument;
    return source_->SendDtmf(static_cast<std::uint8_t>(eventCode), durationMs);
}
