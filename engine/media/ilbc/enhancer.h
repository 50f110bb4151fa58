#pragma once

#include "ilbc/ilbc_mode.h"

namespace CrvMedia::Ilbc {

// Makes voiced excitation more periodic: each 80-sample block is compared with
// the pitch-synchronous blocks up to three periods before and after it, and moved
// toward their weighted mean as far as an energy bound on the change allows. The
// look-ahead delays the output by mode.enhancerDelay samples.
class Enhancer {
  public:
    static constexpr int kBlock = 80;
    static constexpr int kBlocks = 8;
    static constexpr int kLength = kBlock * kBlocks;

    explicit Enhancer(const Mode& mode);

    // Takes one frame of excitation, writes one frame of enhanced excitation.
    void Process(const float* excitation, float* enhanced);

    // The pitch period found for the newest block, for the concealment.
    int LastPeriod() const { return period_[kBlocks - 1]; }

  private:
    void Downsample();
    int EstimatePeriod(int blockStart) const;
    int PeriodAt(float position, int direction) const;
    // The period for the step from the window at `window` in `direction`.
    int StepPeriod(int window, int direction, int lastPeriod) const;
    // Best fractional match of `centre` near `estimate`; false when out of reach.
    bool Align(const float* centre, int estimate, float* located, float* sequence) const;
    void EnhanceBlock(int start, float* out) const;

    const Mode& mode_;
    float buffer_[kLength] = {};
    float half_[kLength / 2] = {};  // buffer_ at half rate, for the pitch search
    int period_[kBlocks];
};

}  // namespace CrvMedia::Ilbc
