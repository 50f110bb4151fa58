#include "iax_call_media_stream.h"

#include "engine_log.h"

using CrvMedia::IaxMediaStreamSource;

std::unique_ptr<IaxCallMediaStream> IaxCallMediaStream::Open(
    IaxMediaStreamSource::Settings settings, AudioLayer* audio) {
    const auto codec = static_cast<int>(settings.codec);
    auto source = std::make_unique<IaxMediaStreamSource>(std::move(settings));
    if (const Result opened = source->Open(); opened != Result::Ok) {
        EngineLog::Write("media: no IAX2 source for codec %d (%d)\n", codec,
                         static_cast<int>(opened));
        return nullptr;
    }
    return std::unique_ptr<IaxCallMediaStream>(new IaxCallMediaStream(std::move(source), audio));
}

IaxCallMediaStream::IaxCallMediaStream(std::unique_ptr<IaxMediaStreamSource> source,
                                       AudioLayer* audio)
    : source_(std::move(source)), routing_(audio, *source_) {}

IaxCallMediaStream::~IaxCallMediaStream() {
    // Out of the tables first: the device callback may be reading it.
    routing_.Route(false, false);
    source_->Close();
}

std::int32_t IaxCallMediaStream::codec() const {
    return static_cast<std::int32_t>(source_->Codec());
}

void IaxCallMediaStream::setDirections(bool send, bool receive) {
    SwitchDirections(*source_, routing_, send, receive);
}

void IaxCallMediaStream::startRecording(CrvMedia::FileMediaStreamSource* recorder,
                                        std::int32_t mode) {
    source_->StartRecording(recorder, mode);
}

void IaxCallMediaStream::stopRecording() {
    source_->StopRecording();
}

void IaxCallMediaStream::DeliverVoice(const std::uint8_t* data, std::size_t length,
                                      std::uint32_t timestampMs) {
    source_->PutVoice(data, length, timestampMs);
}
