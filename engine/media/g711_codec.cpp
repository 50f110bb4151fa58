#include "media/g711_codec.h"

#include <algorithm>

namespace CrvMedia {

G711Codec::G711Codec(CodecId id, int encodeShift)
    : AudioCodec(id, 160),
      encodeTable_(std::size_t{1} << (16 - encodeShift)),
      encodeShift_(encodeShift) {}

int G711Codec::Encode(int32_t* pcmCount, const int16_t* pcm, int32_t* room, uint8_t* out) {
    if (pcmCount == nullptr || pcm == nullptr || room == nullptr || out == nullptr) return -1;
    const int32_t n = std::max(0, std::min(*pcmCount, *room));
    for (int32_t i = 0; i < n; ++i) {
        out[i] = encodeTable_[static_cast<uint16_t>(pcm[i]) >> encodeShift_];
    }
    *pcmCount -= n;
    *room -= n;
    return 0;
}

int G711Codec::Decode(int32_t* inputLength, const uint8_t* input, int32_t* room, int16_t* pcm) {
    if (inputLength == nullptr || input == nullptr || room == nullptr || pcm == nullptr) return -1;
    const int32_t n = std::max(0, std::min(*inputLength, *room));
    for (int32_t i = 0; i < n; ++i) pcm[i] = decodeTable_[input[i]];
    concealer_.Receive(pcm, n);
    *inputLength -= n;
    *room -= n;
    return 0;
}

int G711Codec::Conceal(int32_t* count, int16_t* pcm) {
    return concealer_.Conceal(count, pcm);
}

}  // namespace CrvMedia
