#include "iax_call.h"

#include "iax_call_media_stream.h"
#include "iax_formats.h"

IaxCall::IaxCall(std::int32_t callId, std::int32_t userId, User* user, iax_session* session,
                 std::shared_ptr<const MediaSettings> media)
    : Call(callId, userId, user), session_(session), media_(std::move(media)) {}

std::unique_ptr<CallMediaStream> IaxCall::openMediaStream(std::int32_t codec) {
    CrvMedia::IaxMediaStreamSource::Settings settings;
    settings.codec = static_cast<CrvMedia::CodecId>(codec);
    const std::uint32_t format = IaxFormats::FromCodec(codec);
    settings.send = [media = media_, session = session_, format](
                        const std::uint8_t* data, std::int32_t length, std::int32_t samples) {
        if (media->sendVoice) media->sendVoice(session, format, data, length, samples);
    };
    return IaxCallMediaStream::Open(std::move(settings), media_->audio);
}

void IaxCall::DeliverVoice(const std::uint8_t* data, std::size_t length,
                           std::uint32_t timestampMs) {
    // The call made every stream it holds, so the stream is an IAX2 one.
    if (auto* stream = static_cast<IaxCallMediaStream*>(mediaStream())) {
        stream->DeliverVoice(data, length, timestampMs);
    }
}
