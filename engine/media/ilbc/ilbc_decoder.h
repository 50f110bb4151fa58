#pragma once

#include <cstdint>

#include "ilbc/enhancer.h"
#include "ilbc/frame_parameters.h"
#include "ilbc/high_pass_filter.h"
#include "ilbc/ilbc_mode.h"
#include "ilbc/loss_concealer.h"

namespace CrvMedia::Ilbc {

// Frames to speech, with the enhancer on. Output is float at the 16-bit scale,
// delayed by mode.enhancerDelay samples.
class IlbcDecoder {
  public:
    explicit IlbcDecoder(const Mode& mode);

    // Decodes mode.bytes bytes; a frame that fails its checks is concealed.
    // Answers false for such a frame.
    bool Decode(const uint8_t* frame, float* out);
    // One frame for a frame that never arrived.
    void Conceal(float* out);

  private:
    void DecodeExcitation(const FrameParameters& params, const float* lpc, float* excitation) const;
    void Synthesise(const float* excitation, const float* lpc, float* out);

    const Mode& mode_;
    float lsfPrevious_[kOrder];
    float lpcPrevious_[kMaxSubblocks * (kOrder + 1)];  // the previous frame's, per sub-block
    float synthesisMemory_[kOrder] = {};
    Enhancer enhancer_;
    LossConcealer concealer_;
    HighPassFilter highPass_;
};

}  // namespace CrvMedia::Ilbc
