#include "media/codec_ulaw.h"

#include <algorithm>
#include <cstddef>

namespace CrvMedia {
namespace {

constexpr int kClip = 32635;
constexpr int kBias = 0x84;
constexpr int kSegmentBase[8] = {0, 132, 396, 924, 1980, 4092, 8316, 16764};

uint8_t EncodeSample(int sample) {
    const int sign = sample < 0 ? 0x80 : 0x00;
    const int magnitude = std::min(sample < 0 ? -sample : sample, kClip) + kBias;
    int exponent = 7;
    while (exponent > 0 && (magnitude & (0x80 << exponent)) == 0) --exponent;
    const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    const auto code = static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
    // An all-zero code would break the ones density that T1 lines need.
    return code == 0x00 ? 0x02 : code;
}

int16_t DecodeCode(uint8_t code) {
    const int m = 255 - code;
    const int exponent = (m >> 4) & 7;
    const int value = ((m & 0x0F) << (exponent + 3)) + kSegmentBase[exponent];
    return static_cast<int16_t>((m & 0x80) != 0 ? -value : value);
}

}  // namespace

CodecUlaw::CodecUlaw() : G711Codec(CodecId::Ulaw, 2) {
    for (std::size_t index = 0; index < encodeTable_.size(); ++index) {
        encodeTable_[index] = EncodeSample(static_cast<int16_t>(index << 2));
    }
    for (int code = 0; code < 256; ++code)
        decodeTable_[code] = DecodeCode(static_cast<uint8_t>(code));
}

}  // namespace CrvMedia
