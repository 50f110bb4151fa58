#include "media/codec_gsm.h"

#include <gsm.h>

#include <cstring>
#include <new>

namespace CrvMedia {
namespace {

constexpr int32_t kFrameSamples = 160;

gsm_state* CreateState() {
    gsm_state* state = gsm_create();
    if (state == nullptr) throw std::bad_alloc();
    return state;
}

}  // namespace

void CodecGsm::StateDeleter::operator()(gsm_state* state) const {
    gsm_destroy(state);
}

CodecGsm::CodecGsm()
    : AudioCodec(CodecId::Gsm, kFrameSamples), encoder_(CreateState()), decoder_(CreateState()) {}

int CodecGsm::Encode(int32_t* pcmCount, const int16_t* pcm, int32_t* room, uint8_t* out) {
    if (pcmCount == nullptr || pcm == nullptr || room == nullptr || out == nullptr) return -1;
    return ForEachFrame(pcmCount, pcm, kFrameSamples, room, out, kFrameBytes,
                        [this](const int16_t* samples, uint8_t* bytes) {
                            // libgsm takes non-const buffers; it only reads them, but a copy
                            // keeps that its business.
                            gsm_signal frame[kFrameSamples];
                            std::memcpy(frame, samples, sizeof frame);
                            gsm_encode(encoder_.get(), frame, bytes);
                            return true;
                        });
}

int CodecGsm::Decode(int32_t* inputLength, const uint8_t* input, int32_t* room, int16_t* pcm) {
    if (inputLength == nullptr || input == nullptr || room == nullptr || pcm == nullptr) return -1;
    return ForEachFrame(inputLength, input, kFrameBytes, room, pcm, kFrameSamples,
                        [this](const uint8_t* bytes, int16_t* samples) {
                            gsm_byte frame[kFrameBytes];
                            std::memcpy(frame, bytes, sizeof frame);
                            if (gsm_decode(decoder_.get(), frame, samples) != 0) return false;
                            concealer_.Receive(samples, kFrameSamples);
                            return true;
                        });
}

int CodecGsm::Conceal(int32_t* count, int16_t* pcm) {
    return concealer_.Conceal(count, pcm);
}

}  // namespace CrvMedia
