#pragma once

#include "ilbc/ilbc_decoder.h"
#include "ilbc/ilbc_encoder.h"
#include "ilbc/ilbc_mode.h"
#include "media/audio_codec.h"

namespace CrvMedia {

// iLBC in its 20 ms (160 samples <-> 38 bytes) or 30 ms (240 <-> 50) mode, with
// the decoder's enhancer on and its own loss concealment. The decoded speech lags
// the encoded by 40 or 80 samples (the enhancer's look-ahead).
class CodeciLBC : public AudioCodec {
  public:
    explicit CodeciLBC(int milliseconds);

    int Encode(int32_t* pcmCount, const int16_t* pcm, int32_t* room, uint8_t* out) override;
    // A frame that fails the decoder's checks (the empty-frame bit, an index
    // naming nothing) is decoded as lost: concealment audio, no error.
    int Decode(int32_t* inputLength, const uint8_t* input, int32_t* room, int16_t* pcm) override;
    // One concealed frame per whole frame of count.
    int Conceal(int32_t* count, int16_t* pcm) override;

    int32_t EncodedBytesToSamples(int32_t bytes) const override {
        return bytes * mode_.blockLength / mode_.bytes;
    }
    int32_t SamplesToEncodedBytes(int32_t samples) const override {
        return samples / mode_.blockLength * mode_.bytes;
    }
    int32_t EncodedBytesToMilliseconds(int32_t bytes) const override {
        return bytes * mode_.milliseconds / mode_.bytes;
    }

  private:
    const Ilbc::Mode& mode_;
    Ilbc::IlbcEncoder encoder_;
    Ilbc::IlbcDecoder decoder_;
};

}  // namespace CrvMedia
