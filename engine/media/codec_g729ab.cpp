#include "media/codec_g729ab.h"

// bcg729's headers declare C functions without a C++ guard.
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <new>

namespace CrvMedia {
namespace {

constexpr int32_t kFrameSamples = 80;

template <typename State>
State* Checked(State* state) {
    if (state == nullptr) throw std::bad_alloc();
    return state;
}

}  // namespace

void CodecG729AB::EncoderDeleter::operator()(
    bcg729EncoderChannelContextStruct_struct* state) const {
    closeBcg729EncoderChannel(state);
}

void CodecG729AB::DecoderDeleter::operator()(
    bcg729DecoderChannelContextStruct_struct* state) const {
    closeBcg729DecoderChannel(state);
}

CodecG729AB::CodecG729AB()
    : AudioCodec(CodecId::G729, kFrameSamples),
      encoder_(Checked(initBcg729EncoderChannel(0))),
      decoder_(Checked(initBcg729DecoderChannel())) {}

int CodecG729AB::Encode(int32_t* pcmCount, const int16_t* pcm, int32_t* room, uint8_t* out) {
    if (pcmCount == nullptr || pcm == nullptr || room == nullptr || out == nullptr) return -1;
    if (*pcmCount < kFrameSamples || *room < kFrameBytes) return -1;
    return ForEachFrame(pcmCount, pcm, kFrameSamples, room, out, kFrameBytes,
                        [this](const int16_t* samples, uint8_t* bytes) {
                            uint8_t length = 0;
                            bcg729Encoder(encoder_.get(), samples, bytes, &length);
                            return true;
                        });
}

int CodecG729AB::Decode(int32_t* inputLength, const uint8_t* input, int32_t* room, int16_t* pcm) {
    if (inputLength == nullptr || input == nullptr || room == nullptr || pcm == nullptr) return -1;
    if (*inputLength < kFrameBytes || *room < kFrameSamples) return -1;
    return ForEachFrame(inputLength, input, kFrameBytes, room, pcm, kFrameSamples,
                        [this](const uint8_t* bytes, int16_t* samples) {
                            bcg729Decoder(decoder_.get(), bytes, kFrameBytes, 0, 0, 0, samples);
                            concealer_.Receive(samples, kFrameSamples);
                            return true;
                        });
}

int CodecG729AB::Conceal(int32_t* count, int16_t* pcm) {
    return concealer_.Conceal(count, pcm);
}

}  // namespace CrvMedia
