#pragma once

#include <memory>

#include "media/audio_codec.h"
#include "media/packet_loss_concealer.h"

struct bcg729EncoderChannelContextStruct_struct;
struct bcg729DecoderChannelContextStruct_struct;

namespace CrvMedia {

// G.729 Annex A on bcg729, voice activity detection and DTX off, so every frame is
// 80 samples <-> 10 bytes.
class CodecG729AB : public AudioCodec {
  public:
    static constexpr int32_t kFrameBytes = 10;

    CodecG729AB();

    // -1 when less than one frame of input or of room is given.
    int Encode(int32_t* pcmCount, const int16_t* pcm, int32_t* room, uint8_t* out) override;
    int Decode(int32_t* inputLength, const uint8_t* input, int32_t* room, int16_t* pcm) override;
    int Conceal(int32_t* count, int16_t* pcm) override;

    int32_t EncodedBytesToSamples(int32_t bytes) const override { return bytes * 8; }
    int32_t SamplesToEncodedBytes(int32_t samples) const override { return samples / 8; }
    int32_t EncodedBytesToMilliseconds(int32_t bytes) const override { return bytes; }

  private:
    struct EncoderDeleter {
        void operator()(bcg729EncoderChannelContextStruct_struct* state) const;
    };
    struct DecoderDeleter {
        void operator()(bcg729DecoderChannelContextStruct_struct* state) const;
    };

    std::unique_ptr<bcg729EncoderChannelContextStruct_struct, EncoderDeleter> encoder_;
    std::unique_ptr<bcg729DecoderChannelContextStruct_struct, DecoderDeleter> decoder_;
    PacketLossConcealer concealer_;
};

}  // namespace CrvMedia
