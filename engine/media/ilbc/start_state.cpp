#include "ilbc/start_state.h"

#include <cmath>

#include "ilbc/ilbc_tables.h"

namespace CrvMedia::Ilbc {
namespace {

constexpr int kMaxShort = 58;
constexpr float kScaleNumerator = 4.5F;
constexpr int kEdge = 5;  // samples down-weighted at each end of a state candidate

// All-pass A~r(z)/A~(z) over 2*length samples, the input zero after length.
void AllPass(const float* a, const float* in, int length, float* out) {
    for (int n = 0; n < 2 * length; ++n) {
        float sum = 0.0F;
        for (int j = 0; j <= kOrder; ++j) {
            if (n - j >= 0 && n - j < length) sum += a[kOrder - j] * in[n - j];
        }
        for (int k = 1; k <= kOrder && n - k >= 0; ++k) sum -= a[k] * out[n - k];
        out[n] = sum;
    }
}

}  // namespace

int StateBegin(const Mode& mode, int start, int stateFirst) {
    return (start - 1) * kSubblock + (stateFirst != 0 ? 0 : mode.ShortTarget());
}

void DecodeStartState(const Mode& mode, const FrameParameters& params, const float* lpc,
                      float* state) {
    const int length = mode.stateShort;
    const float gain = std::pow(10.0F, kStateMaxLevels[params.scale]) / kScaleNumerator;
    float reversed[kMaxShort] = {};
    for (int k = 0; k < length; ++k)
        reversed[k] = kStateLevels[params.state[length - 1 - k]] * gain;
    float filtered[2 * kMaxShort] = {};
    AllPass(lpc, reversed, length, filtered);
    for (int k = 0; k < length; ++k) {
        state[k] = filtered[length - 1 - k] + filtered[2 * length - 1 - k];
    }
}

void SelectStartState(const Mode& mode, const float* residual, FrameParameters* params) {
    static constexpr float kCentreBias20[3] = {0.9F, 1.0F, 0.9F};
    static constexpr float kCentreBias30[5] = {0.8F, 0.9F, 1.0F, 0.9F, 0.8F};
    const float* bias = mode.subblocks == 4 ? kCentreBias20 : kCentreBias30;
    float best = -1.0F;
    for (int start = 1; start < mode.subblocks; ++start) {
        const float* x = residual + (start - 1) * kSubblock;
        float energy = 0.0F;
        for (int i = 0; i < kStateLength; ++i) {
            float w = 1.0F;
            if (i < kEdge) w = static_cast<float>(i + 1) / 6.0F;
            if (i >= kStateLength - kEdge) w = static_cast<float>(kStateLength - i) / 6.0F;
            energy += w * x[i] * x[i];
        }
        energy *= bias[start - 1];
        if (energy > best) {
            best = energy;
            params->start = start;
        }
    }
    const float* x = residual + (params->start - 1) * kSubblock;
    const int edge = mode.ShortTarget();
    float first = 0.0F;
    float last = 0.0F;
    for (int i = 0; i < edge; ++i) {
        first += x[i] * x[i];
        last += x[kStateLength - edge + i] * x[kStateLength - edge + i];
    }
    // The quieter end is left to the codebook.
    params->stateFirst = first > last ? 1 : 0;
}

void EncodeStartState(const Mode& mode, const float* residual, const float* lpc,
                      const float* weighting, FrameParameters* params, float* decoded) {
    const int length = mode.stateShort;
    const float* x = residual + StateBegin(mode, params->start, params->stateFirst);
    float filtered[2 * kMaxShort] = {};
    AllPass(lpc, x, length, filtered);
    float spread[kMaxShort];
    float peak = 0.0F;
    for (int k = 0; k < length; ++k) {
        spread[k] = filtered[k] + filtered[k + length];
        peak = std::fmax(peak, std::fabs(spread[k]));
    }
    const float logPeak = std::log10(std::fmax(peak, 1e-10F));
    int scale = 0;
    for (int i = 1; i < 64; ++i) {
        if (std::fabs(kStateMaxLevels[i] - logPeak) < std::fabs(kStateMaxLevels[scale] - logPeak)) {
            scale = i;
        }
    }
    params->scale = scale;
    const float normalise = kScaleNumerator / std::pow(10.0F, kStateMaxLevels[scale]);

    // Noise feedback in the weighted domain: quantise the weighted sample minus
    // the prediction from the already quantised ones. Each sample is weighted
    // with the filter of the sub-block it falls in, its position counted as if
    // the spreading had not moved it: one filter for the whole state gave other
    // bits than the encoder that made the test vectors in three times as many
    // frames.
    const int boundary = kSubblock - (params->stateFirst != 0 ? 0 : mode.ShortTarget());
    float weighted[kOrder] = {};  // weighted target history, newest last
    float coded[kOrder] = {};     // weighted quantised history, newest last
    for (int n = 0; n < length; ++n) {
        float target = spread[n] * normalise;
        float prediction = 0.0F;
        const float* w = weighting + (n < boundary ? 0 : kOrder + 1);
        for (int k = 1; k <= kOrder; ++k) {
            target -= w[k] * weighted[kOrder - k];
            prediction -= w[k] * coded[kOrder - k];
        }
        const float d = target - prediction;
        int best = 0;
        for (int i = 1; i < 8; ++i) {
            if (std::fabs(kStateLevels[i] - d) < std::fabs(kStateLevels[best] - d)) best = i;
        }
        params->state[n] = best;
        for (int k = 0; k + 1 < kOrder; ++k) {
            weighted[k] = weighted[k + 1];
            coded[k] = coded[k + 1];
        }
        weighted[kOrder - 1] = target;
        coded[kOrder - 1] = kStateLevels[best] + prediction;
    }
    DecodeStartState(mode, *params, lpc, decoded);
}

}  // namespace CrvMedia::Ilbc
