#include "media/codec_ilbc.h"

#include <algorithm>
#include <cmath>

namespace CrvMedia {
namespace {

const Ilbc::Mode& ModeFor(int milliseconds) {
    return milliseconds == 20 ? Ilbc::kMode20 : Ilbc::kMode30;
}

void ToPcm(const float* in, int count, int16_t* out) {
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<int16_t>(std::lround(std::clamp(in[i], -32768.0F, 32767.0F)));
    }
}

}  // namespace

CodeciLBC::CodeciLBC(int milliseconds)
    : AudioCodec(milliseconds == 20 ? CodecId::Ilbc20 : CodecId::Ilbc30,
                 ModeFor(milliseconds).blockLength),
      mode_(ModeFor(milliseconds)),
      encoder_(mode_),
      decoder_(mode_) {}

int CodeciLBC::Encode(int32_t* pcmCount, const int16_t* pcm, int32_t* room, uint8_t* out) {
    if (pcmCount == nullptr || pcm == nullptr || room == nullptr || out == nullptr) return -1;
    return ForEachFrame(pcmCount, pcm, mode_.blockLength, room, out, mode_.bytes,
                        [this](const int16_t* samples, uint8_t* bytes) {
                            float speech[Ilbc::kMaxBlock];
                            std::copy_n(samples, mode_.blockLength, speech);
                            encoder_.Encode(speech, bytes);
                            return true;
                        });
}

int CodeciLBC::Decode(int32_t* inputLength, const uint8_t* input, int32_t* room, int16_t* pcm) {
    if (inputLength == nullptr || input == nullptr || room == nullptr || pcm == nullptr) return -1;
    return ForEachFrame(inputLength, input, mode_.bytes, room, pcm, mode_.blockLength,
                        [this](const uint8_t* bytes, int16_t* samples) {
                            float speech[Ilbc::kMaxBlock];
                            decoder_.Decode(bytes, speech);
                            ToPcm(speech, mode_.blockLength, samples);
                            return true;
                        });
}

int CodeciLBC::Conceal(int32_t* count, int16_t* pcm) {
    if (count == nullptr || pcm == nullptr) return -1;
    while (*count >= mode_.blockLength) {
        float speech[Ilbc::kMaxBlock];
        decoder_.Conceal(speech);
        ToPcm(speech, mode_.blockLength, pcm);
        pcm += mode_.blockLength;
        *count -= mode_.blockLength;
    }
    return 0;
}

}  // namespace CrvMedia
