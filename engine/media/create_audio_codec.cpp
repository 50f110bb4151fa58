#include "media/create_audio_codec.h"

#include <array>

#include "media/codec_alaw.h"
#include "media/codec_g729ab.h"
#include "media/codec_gsm.h"
#include "media/codec_ilbc.h"
#include "media/codec_speex.h"
#include "media/codec_ulaw.h"

namespace CrvMedia {
namespace {

using CodecMaker = std::unique_ptr<AudioCodec> (*)();

struct CodecRegistration {
    CodecId id;
    CodecMaker make;
};

template <typename Codec>
std::unique_ptr<AudioCodec> Make() {
    return std::make_unique<Codec>();
}

template <uint32_t kRateValue>
std::unique_ptr<AudioCodec> MakeSpeex() {
    return std::make_unique<CodecSpeex>(kRateValue);
}

template <int kMilliseconds>
std::unique_ptr<AudioCodec> MakeIlbc() {
    return std::make_unique<CodeciLBC>(kMilliseconds);
}

constexpr std::array kCodecs = {
    CodecRegistration{CodecId::Ulaw, Make<CodecUlaw>},
    CodecRegistration{CodecId::Gsm, Make<CodecGsm>},
    CodecRegistration{CodecId::Alaw, Make<CodecAlaw>},
    CodecRegistration{CodecId::G729, Make<CodecG729AB>},
    CodecRegistration{CodecId::Speex, MakeSpeex<8000>},
    CodecRegistration{CodecId::SpeexWide, MakeSpeex<16000>},
    CodecRegistration{CodecId::SpeexUltra, MakeSpeex<32000>},
    CodecRegistration{CodecId::Ilbc30, MakeIlbc<30>},
    CodecRegistration{CodecId::Ilbc20, MakeIlbc<20>},
};

}  // namespace

std::unique_ptr<AudioCodec> CreateAudioCodec(CodecId id) {
    for (const CodecRegistration& codec : kCodecs) {
        if (codec.id == id) return codec.make();
    }
    return nullptr;
}

}  // namespace CrvMedia
