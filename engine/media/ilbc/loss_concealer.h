#pragma once

#include <cstdint>

#include "ilbc/ilbc_mode.h"

namespace CrvMedia::Ilbc {

// Excitation for frames that never arrived: the last received excitation
// repeated at its pitch period, mixed with noise as far as it is unvoiced,
// quieter with every further lost frame; and a smooth way back when a frame
// arrives after a loss.
class LossConcealer {
  public:
    explicit LossConcealer(const Mode& mode);

    // A received frame's excitation (after Merge) and its last sub-block's LPC.
    void Remember(const float* excitation, const float* lpc);

    // One frame of excitation and the LPC to synthesise it with. periodHint is
    // the enhancer's latest pitch period.
    void Conceal(int periodHint, float* excitation, float* lpc);

    // For the first frame received after a loss: fades from the concealment's
    // continuation into the received excitation.
    void Merge(float* excitation);

    bool LastLost() const { return lostFrames_ > 0; }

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
