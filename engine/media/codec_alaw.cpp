#include "media/codec_alaw.h"

#include <cstddef>

namespace CrvMedia {
namespace {

// Segment end points on the 13-bit magnitude that A-law quantises (the 16-bit
// end points 0xFF .. 0x7FFF shifted right by 3).
constexpr int kSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

uint8_t EncodeSample(int sample) {
    int value = sample >> 3;
    int mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        value = -value - 1;
    }
    int segment = 0;
    while (segment < 8 && value > kSegmentEnd[segment]) ++segment;
    if (segment == 8) return static_cast<uint8_t>(0x7F ^ mask);
    const int shift = segment < 2 ? 1 : segment;
    const int code = (segment << 4) | ((value >> shift) & 0x0F);
    return static_cast<uint8_t>(code ^ mask);
}

int16_t DecodeCode(uint8_t code) {
    const int x = code ^ 0x55;
    int magnitude = (x & 0x0F) << 4;
    const int segment = (x >> 4) & 7;
    if (segment > 0) magnitude = (magnitude + 0x100) << (segment - 1);
    return static_cast<int16_t>((x & 0x80) != 0 ? magnitude : -magnitude);
}

}  // namespace

CodecAlaw::CodecAlaw() : G711Codec(CodecId::Alaw, 3) {
    for (std::size_t index = 0; index < encodeTable_.size(); ++index) {
        encodeTable_[index] = EncodeSample(static_cast<int16_t>(index << 3));
    }
    for (int code = 0; code < 256; ++code)
        decodeTable_[code] = DecodeCode(static_cast<uint8_t>(code));
}

}  // namespace CrvMedia
