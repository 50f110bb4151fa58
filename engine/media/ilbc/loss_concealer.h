#pragma once

#include <cstdint>

#include "ilbc/ilbc_mode.h"

namespace CrvMedia::Ilbc {

// Excitation for frames that never arrived: the last received excitation
// repeated at its pitch period, mixed with noise as far as it is unvoiced,
// quieter with every further lost frame. A frame that arrives after a loss is
// used as received: the enhancer and synthesis memories carry the join, and a
// cross-fade into it took the output further from the test vectors.
class LossConcealer {
  public:
    explicit LossConcealer(const Mode& mode);

    // A received frame's excitation and its last sub-block's LPC.
    void Remember(const float* excitation, const float* lpc);

    // One frame of excitation and the LPC to synthesise it with. periodHint is
    // the enhancer's latest pitch period.
    void Conceal(int periodHint, float* excitation, float* lpc);

  private:
    void Analyse(int periodHint);
    float Continue(int n) const;
    float Noise();

    const Mode& mode_;
    float history_[kMaxBlock] = {};  // the latest frame of excitation, real or concealed
    float lpc_[kOrder + 1] = {1.0F};
    int period_ = 80;
    float voicing_ = 0.0F;
    float noiseGain_ = 0.0F;
    int lostFrames_ = 0;
    uint32_t seed_ = 777U;
};

}  // namespace CrvMedia::Ilbc
