#include "ilbc/lpc_analysis.h"

#include "ilbc/ilbc_tables.h"
#include "ilbc/lsf.h"

namespace CrvMedia::Ilbc {
namespace {

constexpr float kChirp = 0.9025F;
// Below this window energy (as after the input high-pass has rung out on
// digital silence) the filter is flat, as in the reference encoder.
constexpr double kSilentEnergy = 2.220446049250313e-16;

}  // namespace

void AnalyseLpc(const float* speech, const float* window, int length, float* a) {
    float windowed[kMaxBlock];
    for (int n = 0; n < length; ++n) windowed[n] = speech[n] * window[n];
    double r[kOrder + 1];
    for (int lag = 0; lag <= kOrder; ++lag) {
        double sum = 0.0;
        for (int n = 0; n + lag < length; ++n)
            sum += static_cast<double>(windowed[n]) * windowed[n + lag];
        r[lag] = sum * kLagWindow[lag];
    }
    double lpc[kOrder + 1] = {1.0};
    double error = r[0];
    if (error > kSilentEnergy) {
        for (int i = 1; i <= kOrder; ++i) {
            double acc = r[i];
            for (int j = 1; j < i; ++j) acc += lpc[j] * r[i - j];
            const double k = -acc / error;
            double next[kOrder + 1];
            for (int j = 1; j < i; ++j) next[j] = lpc[j] + k * lpc[i - j];
            for (int j = 1; j < i; ++j) lpc[j] = next[j];
            lpc[i] = k;
            error *= 1.0 - k * k;
            if (error <= 0.0) break;
        }
    }
    float raw[kOrder + 1];
    for (int i = 0; i <= kOrder; ++i) raw[i] = static_cast<float>(lpc[i]);
    BandwidthExpand(raw, kChirp, a);
}

}  // namespace CrvMedia::Ilbc
