#include "media/codec_speex.h"

#include <speex/speex.h>

#include <algorithm>
#include <new>
#include <vector>

namespace CrvMedia {
namespace {

constexpr int kComplexity = 3;
constexpr int kQuality = 4;
constexpr int kTerminator = 15;
constexpr int kTerminatorBits = 5;
constexpr int32_t kMaxFrame = 640;

CodecId IdForRate(uint32_t rateValue) {
    switch (rateValue) {
        case 8000:
            return CodecId::Speex;
        case 16000:
            return CodecId::SpeexWide;
        case 32000:
            return CodecId::SpeexUltra;
        default:
            return CodecId::Unknown;
    }
}

void* Checked(void* state) {
    if (state == nullptr) throw std::bad_alloc();
    return state;
}

int32_t LibraryFrameSize(void* state, int (*control)(void*, int, void*)) {
    int size = 0;
    control(state, SPEEX_GET_FRAME_SIZE, &size);
    return size > 0 ? std::min(size, kMaxFrame) : 160;
}

}  // namespace

CodecSpeex::CodecSpeex(uint32_t rateValue)
    : AudioCodec(IdForRate(rateValue), 160),
      encoder_(Checked(speex_encoder_init(&speex_nb_mode)), StateDeleter{speex_encoder_destroy}),
      decoder_(Checked(speex_decoder_init(&speex_nb_mode)), StateDeleter{speex_decoder_destroy}),
      encoderBits_(std::make_unique<SpeexBits>()),
      decoderBits_(std::make_unique<SpeexBits>()) {
    int enhancement = 1;
    speex_decoder_ctl(decoder_.get(), SPEEX_SET_ENH, &enhancement);
    int complexity = kComplexity;
    speex_encoder_ctl(encoder_.get(), SPEEX_SET_COMPLEXITY, &complexity);
    int quality = kQuality;
    speex_encoder_ctl(encoder_.get(), SPEEX_SET_QUALITY, &quality);
    auto bitRate = static_cast<int>(rateValue);
    speex_encoder_ctl(encoder_.get(), SPEEX_SET_BITRATE, &bitRate);
    encoderFrame_ = LibraryFrameSize(encoder_.get(), speex_encoder_ctl);
    decoderFrame_ = LibraryFrameSize(decoder_.get(), speex_decoder_ctl);
    // Constant bit rate: every frame takes the same number of bits, so whether one
    // more frame fits the room is known before the encoder state moves on.
    int actualRate = 0;
    speex_encoder_ctl(encoder_.get(), SPEEX_GET_BITRATE, &actualRate);
    bitsPerFrame_ = (actualRate * encoderFrame_ + 7999) / 8000;
    speex_bits_init(encoderBits_.get());
    speex_bits_init(decoderBits_.get());
}

CodecSpeex::~CodecSpeex() {
    speex_bits_destroy(encoderBits_.get());
    speex_bits_destroy(decoderBits_.get());
}

int CodecSpeex::Encode(int32_t* pcmCount, const int16_t* pcm, int32_t* room, uint8_t* out) {
    if (pcmCount == nullptr || pcm == nullptr || room == nullptr || out == nullptr) return -1;
    SpeexBits* bits = encoderBits_.get();
    speex_bits_reset(bits);
    const int64_t roomBits = static_cast<int64_t>(std::max(*room, 0)) * 8;
    int64_t usedBits = kTerminatorBits;
    int32_t frames = 0;
    spx_int16_t frame[kMaxFrame];
    while (*pcmCount >= encoderFrame_ && usedBits + bitsPerFrame_ <= roomBits) {
        std::copy_n(pcm, encoderFrame_, frame);
        speex_encode_int(encoder_.get(), frame, bits);
        pcm += encoderFrame_;
        *pcmCount -= encoderFrame_;
        usedBits += bitsPerFrame_;
        ++frames;
    }
    if (frames == 0) return 0;
    speex_bits_pack(bits, kTerminator, kTerminatorBits);
    *room -= speex_bits_write(bits, reinterpret_cast<char*>(out), *room);
    return 0;
}

int CodecSpeex::Decode(int32_t* inputLength, const uint8_t* input, int32_t* room, int16_t* pcm) {
    if (inputLength == nullptr || input == nullptr || room == nullptr || pcm == nullptr) return -1;
    if (*inputLength < 0) return -1;
    if (*inputLength == 0) {
        if (*room >= decoderFrame_) {
            speex_decode_int(decoder_.get(), nullptr, pcm);
            *room -= decoderFrame_;
        }
        return 0;
    }
    SpeexBits* bits = decoderBits_.get();
    speex_bits_read_from(bits, reinterpret_cast<const char*>(input), *inputLength);
    *inputLength = 0;
    while (speex_bits_remaining(bits) > 0 && *room >= decoderFrame_) {
        // The decoder answers -1 (end of stream) for fewer than 5 bits and after
        // reading the terminator; spotting both here saves it a call per packet.
        const int remaining = speex_bits_remaining(bits);
        int result = -1;
        if (remaining < kTerminatorBits) break;
        if (speex_bits_peek_unsigned(bits, kTerminatorBits) == kTerminator) {
            speex_bits_advance(bits, kTerminatorBits);
        } else {
            result = speex_decode_int(decoder_.get(), bits, pcm);
        }
        if (result == 0) {
            pcm += decoderFrame_;
            *room -= decoderFrame_;
            continue;
        }
        if (result != -1) break;
        // End of stream: padding up to the byte boundary may be followed by another
        // stream packed into the same packet.
        const int toBoundary = speex_bits_remaining(bits) % 8;
        if (toBoundary < kTerminatorBits) break;
        speex_bits_advance(bits, toBoundary);
    }
    return 0;
}

int CodecSpeex::Conceal(int32_t* count, int16_t* pcm) {
    if (count == nullptr || pcm == nullptr) return -1;
    if (*count < decoderFrame_ || *count % decoderFrame_ != 0) return -1;
    while (*count >= decoderFrame_) {
        speex_decode_int(decoder_.get(), nullptr, pcm);
        pcm += decoderFrame_;
        *count -= decoderFrame_;
    }
    return 0;
}

}  // namespace CrvMedia
