#include "ilbc/lpc_filters.h"

#include <algorithm>

namespace CrvMedia::Ilbc {

void AnalysisFilter(const float* a, const float* in, int count, float* out, float* memory) {
    float history[kOrder + kMaxBlock + kStateLength * 2] = {};
    if (memory != nullptr) std::copy_n(memory, kOrder, history);
    std::copy_n(in, count, history + kOrder);
    for (int n = 0; n < count; ++n) {
        float sum = history[kOrder + n];
        for (int k = 1; k <= kOrder; ++k) sum += a[k] * history[kOrder + n - k];
        out[n] = sum;
    }
    if (memory != nullptr) std::copy_n(history + count, kOrder, memory);
}

void SynthesisFilter(const float* a, float* signal, int count, float* memory) {
    float history[kOrder + kMaxBlock + kStateLength * 2] = {};
    if (memory != nullptr) std::copy_n(memory, kOrder, history);
    for (int n = 0; n < count; ++n) {
        float sum = signal[n];
        for (int k = 1; k <= kOrder; ++k) sum -= a[k] * history[kOrder + n - k];
        history[kOrder + n] = sum;
        signal[n] = sum;
    }
    if (memory != nullptr) std::copy_n(history + count, kOrder, memory);
}

}  // namespace CrvMedia::Ilbc
