#include "ilbc/high_pass_filter.h"

namespace CrvMedia::Ilbc {

void HighPassFilter::Run(const float* in, float* out, int count) {
    for (int n = 0; n < count; ++n) {
        const float x = in[n];
        const float y =
            zeros_[0] * x + zeros_[1] * x1_ + zeros_[2] * x2_ - poles_[1] * y1_ - poles_[2] * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        out[n] = y;
    }
}

}  // namespace CrvMedia::Ilbc
