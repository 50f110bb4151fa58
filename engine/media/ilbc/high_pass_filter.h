#pragma once

namespace CrvMedia::Ilbc {

// Second-order section that removes DC and hum: the encoder's input stage
// (cut-off 90 Hz) or the decoder's output stage (65 Hz).
class HighPassFilter {
  public:
    HighPassFilter(const float* zeros, const float* poles) : zeros_(zeros), poles_(poles) {}

    void Run(const float* in, float* out, int count);

  private:
    const float* zeros_;
    const float* poles_;
    float x1_ = 0.0F, x2_ = 0.0F, y1_ = 0.0F, y2_ = 0.0F;
};

}  // namespace CrvMedia::Ilbc
