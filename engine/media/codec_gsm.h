#pragma once

#include <memory>

#include "media/audio_codec.h"
#include "media/packet_loss_concealer.h"

struct gsm_state;

namespace CrvMedia {

// GSM 06.10 full rate on libgsm: 160 samples <-> 33 bytes.
class CodecGsm : public AudioCodec {
  public:
    static constexpr int32_t kFrameBytes = 33;

    CodecGsm();

    int Encode(int32_t* pcmCount, const int16_t* pcm, int32_t* room, uint8_t* out) override;
    // -1 as soon as a frame fails to decode (wrong magic); frames before it count.
    int Decode(int32_t* inputLength, const uint8_t* input, int32_t* room, int16_t* pcm) override;
    int Conceal(int32_t* count, int16_t* pcm) override;

    int32_t EncodedBytesToSamples(int32_t bytes) const override {
        return bytes * 160 / kFrameBytes;
    }
    int32_t SamplesToEncodedBytes(int32_t samples) const override {
        return samples / 160 * kFrameBytes;
    }
    int32_t EncodedBytesToMilliseconds(int32_t bytes) const override {
        return bytes * 20 / kFrameBytes;
    }

  private:
    struct StateDeleter {
        void operator()(gsm_state* state) const;
    };

    std::unique_ptr<gsm_state, StateDeleter> encoder_;
    std::unique_ptr<gsm_state, StateDeleter> decoder_;
    PacketLossConcealer concealer_;
};

}  // namespace CrvMedia
