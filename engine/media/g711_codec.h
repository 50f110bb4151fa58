#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "media/audio_codec.h"
#include "media/packet_loss_concealer.h"

namespace CrvMedia {

// Common body of the two G.711 laws: table-driven, one byte per sample, any
// number of samples per call. The law's constructor fills the tables.
class G711Codec : public AudioCodec {
  public:
    int Encode(int32_t* pcmCount, const int16_t* pcm, int32_t* room, uint8_t* out) override;
    int Decode(int32_t* inputLength, const uint8_t* input, int32_t* room, int16_t* pcm) override;
    int Conceal(int32_t* count, int16_t* pcm) override;

    int32_t EncodedBytesToSamples(int32_t bytes) const override { return bytes; }
    int32_t SamplesToEncodedBytes(int32_t samples) const override { return samples; }
    int32_t EncodedBytesToMilliseconds(int32_t bytes) const override { return bytes >> 3; }

  protected:
    // encodeShift: the encode table is indexed by the sample's 16 bits read as
    // unsigned and shifted right by this much.
    G711Codec(CodecId id, int encodeShift);

    std::vector<uint8_t> encodeTable_;
    std::array<int16_t, 256> decodeTable_ = {};

  private:
    int encodeShift_;
    PacketLossConcealer concealer_;
};

}  // namespace CrvMedia
