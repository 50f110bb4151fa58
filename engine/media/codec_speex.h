#pragma once

#include <cstdint>
#include <memory>

#include "media/audio_codec.h"

struct SpeexBits;

namespace CrvMedia {

// Speex narrowband at 8 kHz, constant bit rate. The three identifiers differ only
// in the target bit rate handed to the encoder: 8000, 16000 or 32000 bit/s. All
// frames of a packet share one bit stream that ends with the in-band terminator.
class CodecSpeex : public AudioCodec {
  public:
    // rateValue 8000, 16000 or 32000 selects Speex, Speex wide or SPEEX_ULTRA;
    // any other value makes a codec whose identifier is CodecId::Unknown.
    explicit CodecSpeex(uint32_t rateValue);
    ~CodecSpeex() override;

    int Encode(int32_t* pcmCount, const int16_t* pcm, int32_t* room, uint8_t* out) override;
    // An empty packet (length 0) decodes to one frame of loss concealment.
    int Decode(int32_t* inputLength, const uint8_t* input, int32_t* room, int16_t* pcm) override;
    // Whole frames only; -1 when the count is not a positive multiple of a frame.
    int Conceal(int32_t* count, int16_t* pcm) override;

    int32_t EncodedBytesToSamples(int32_t) const override { return FrameSamples(); }
    int32_t SamplesToEncodedBytes(int32_t) const override { return FrameSamples(); }
    int32_t EncodedBytesToMilliseconds(int32_t) const override { return 20; }

  private:
    struct StateDeleter {
        void (*destroy)(void*);
        void operator()(void* state) const { destroy(state); }
    };

    std::unique_ptr<void, StateDeleter> encoder_;
    std::unique_ptr<void, StateDeleter> decoder_;
    std::unique_ptr<SpeexBits> encoderBits_;
    std::unique_ptr<SpeexBits> decoderBits_;
    int32_t encoderFrame_ = 160;
    int32_t decoderFrame_ = 160;
    int32_t bitsPerFrame_ = 0;
};

}  // namespace CrvMedia
