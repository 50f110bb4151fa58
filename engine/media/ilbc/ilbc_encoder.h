#pragma once

#include <cstdint>

#include "ilbc/high_pass_filter.h"
#include "ilbc/ilbc_mode.h"

namespace CrvMedia::Ilbc {

// Speech to frames: high-pass, LPC analysis and LSF quantisation, the residual,
// the start state, the codebook search outward from it, the bit packing.
class IlbcEncoder {
  public:
    explicit IlbcEncoder(const Mode& mode);

    // Encodes mode.blockLength samples (16-bit scale) into mode.bytes bytes.
    void Encode(const float* speech, uint8_t* frame);

  private:
    static constexpr int kLookback = 60;
    static constexpr int kBuffer = kLookback + kMaxBlock;

    const Mode& mode_;
    HighPassFilter highPass_;
    float buffer_[kBuffer] = {};  // analysis window: the newest frame last
    float lsfPrevious_[kOrder];
    float lsfQuantizedPrevious_[kOrder];
    float analysisMemory_[kOrder] = {};
};

}  // namespace CrvMedia::Ilbc
