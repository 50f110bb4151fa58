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
    // libgsm takes non-const buffers; it only reads them, but a copy keeps that its business.
    gsm_signal frame[kFrameSamples];
    while (*pcmCount >= kFrameSamples && *room >= kFrameBytes) {
        std::memcpy(frame, pcm, sizeof frame);
        gsm_encode(encoder_.get(), frame, out);
        pcm += kFrameSamples;
        out += kFrameBytes;
        *pcmCount -= kFrameSamples;
        *room -= kFrameBytes;
    }
    return 0;
}

int CodecGsm::Decode(int32_t* inputLength, const uint8_t* input, int32_t* room, int16_t* pcm) {
    if (inputLength == nullptr || input == nullptr || room == nullptr || pcm == nullptr) return -1;
    gsm_byte frame[kFrameBytes];
    while (*inputLength >= kFrameBytes && *room >= kFrameSamples) {
        std::memcpy(frame, input, sizeof frame);
        if (gsm_decode(decoder_.get(), frame, pcm) != 0) return -1;
        concealer_.Receive(pcm, kFrameSamples);
        input += kFrameBytes;
        pcm += kFrameSamples;
        *inputLength -= kFrameBytes;
        *room -= kFrameSamples;
    }
    return 0;
}

int CodecGsm::Conceal(int32_t* count, int16_t* pcm) {
    return concealer_.Conceal(count, pcm);
}

}  // namespace CrvMedia
