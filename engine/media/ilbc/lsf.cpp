#include "ilbc/lsf.h"

#include <array>
#include <cmath>
#include <numbers>

#include "ilbc/ilbc_tables.h"

namespace CrvMedia::Ilbc {
namespace {

constexpr int kHalf = kOrder / 2;
constexpr int kSplitDims[kLsfSplits] = {3, 3, 4};
constexpr int kSplitSizes[kLsfSplits] = {64, 128, 128};
constexpr float kMinGap = 2.0F * std::numbers::pi_v<float> * 50.0F / 8000.0F;
constexpr float kLowest = 0.01F;
constexpr float kHighest = 3.14F;
constexpr int kRootGrid = 1024;

// Value of a symmetric polynomial of degree kOrder (coefficients c[0..kHalf]) on
// the unit circle at x = cos(w), with the linear phase removed: cos(m w) is the
// Chebyshev polynomial T_m(x), so no cosine is evaluated per point.
double SymmetricValue(const double* c, double x) {
    double previous = 1.0;  // T_0
    double current = x;     // T_1
    double sum = c[kHalf] + 2.0 * c[kHalf - 1] * x;
    for (int m = 2; m <= kHalf; ++m) {
        const double next = 2.0 * x * current - previous;
        previous = current;
        current = next;
        sum += 2.0 * c[kHalf - m] * current;
    }
    return sum;
}

// Bisection between two points of the cosine grid that bracket a sign change.
double FindRoot(const double* c, double high, double low) {
    double fHigh = SymmetricValue(c, high);
    for (int i = 0; i < 40; ++i) {
        const double mid = 0.5 * (low + high);
        const double fMid = SymmetricValue(c, mid);
        if ((fMid < 0.0) == (fHigh < 0.0)) {
            high = mid;
            fHigh = fMid;
        } else {
            low = mid;
        }
    }
    return 0.5 * (low + high);
}

// cos(pi * g / kRootGrid) for g = 0..kRootGrid: the root search grid, evenly
// spaced in frequency.
const double* RootGrid() {
    static const auto grid = [] {
        std::array<double, kRootGrid + 1> g{};
        for (int i = 0; i <= kRootGrid; ++i) g[i] = std::cos(std::numbers::pi * i / kRootGrid);
        return g;
    }();
    return grid.data();
}

}  // namespace

void LsfToLpc(const float* lsf, float* a) {
    // P(z) = (1 + 1/z) prod over even LSFs, Q(z) = (1 - 1/z) prod over odd ones,
    // A(z) = (P(z) + Q(z)) / 2.
    double p[kOrder + 2] = {1.0};
    double q[kOrder + 2] = {1.0};
    int degree = 0;
    for (int k = 0; k < kHalf; ++k) {
        const double cp = -2.0 * std::cos(static_cast<double>(lsf[2 * k]));
        const double cq = -2.0 * std::cos(static_cast<double>(lsf[2 * k + 1]));
        for (int i = degree + 2; i >= 2; --i) {
            p[i] += cp * p[i - 1] + p[i - 2];
            q[i] += cq * q[i - 1] + q[i - 2];
        }
        p[1] += cp * p[0];
        q[1] += cq * q[0];
        degree += 2;
    }
    for (int i = kOrder + 1; i >= 1; --i) {
        p[i] += p[i - 1];
        q[i] -= q[i - 1];
    }
    for (int i = 0; i <= kOrder; ++i) a[i] = static_cast<float>(0.5 * (p[i] + q[i]));
    a[0] = 1.0F;
}

void LpcToLsf(const float* a, float* lsf) {
    // Symmetric and antisymmetric parts, with their trivial roots at z = -1 and
    // z = 1 divided out.
    double p[kOrder + 1];
    double q[kOrder + 1];
    double prevP = 0.0;
    double prevQ = 0.0;
    for (int i = 0; i <= kOrder; ++i) {
        const double sumP = a[i] + (i == 0 ? 0.0 : a[kOrder + 1 - i]);
        const double sumQ = a[i] - (i == 0 ? 0.0 : a[kOrder + 1 - i]);
        p[i] = sumP - prevP;
        q[i] = sumQ + prevQ;
        prevP = p[i];
        prevQ = q[i];
    }
    int found = 0;
    double roots[kOrder];
    const double* polys[2] = {p, q};
    for (int which = 0; which < 2; ++which) {
        const double* c = polys[which];
        const double* grid = RootGrid();
        double previous = SymmetricValue(c, grid[0]);
        for (int g = 1; g <= kRootGrid && found < kOrder; ++g) {
            const double value = SymmetricValue(c, grid[g]);
            if ((value < 0.0) != (previous < 0.0)) {
                roots[found++] = std::acos(FindRoot(c, grid[g - 1], grid[g]));
            }
            previous = value;
        }
    }
    if (found < kOrder) {
        // Not a minimum-phase polynomial; fall back to the long-term mean.
        for (int i = 0; i < kOrder; ++i) lsf[i] = kLsfMean[i];
        return;
    }
    for (int i = 1; i < kOrder; ++i) {
        for (int j = i; j > 0 && roots[j] < roots[j - 1]; --j) std::swap(roots[j], roots[j - 1]);
    }
    for (int i = 0; i < kOrder; ++i) lsf[i] = static_cast<float>(roots[i]);
}

void DequantizeLsf(const int* indices, float* lsf) {
    const float* table = kLsfCodebook;
    int at = 0;
    for (int s = 0; s < kLsfSplits; ++s) {
        for (int d = 0; d < kSplitDims[s]; ++d) lsf[at + d] = table[indices[s] * kSplitDims[s] + d];
        table += kSplitDims[s] * kSplitSizes[s];
        at += kSplitDims[s];
    }
}

void QuantizeLsf(const float* lsf, int* indices, float* quantized) {
    const float* table = kLsfCodebook;
    int at = 0;
    for (int s = 0; s < kLsfSplits; ++s) {
        const int dim = kSplitDims[s];
        int best = 0;
        float bestError = 0.0F;
        for (int i = 0; i < kSplitSizes[s]; ++i) {
            float error = 0.0F;
            for (int d = 0; d < dim; ++d) {
                const float diff = lsf[at + d] - table[i * dim + d];
                error += diff * diff;
            }
            if (i == 0 || error < bestError) {
                bestError = error;
                best = i;
            }
        }
        indices[s] = best;
        for (int d = 0; d < dim; ++d) quantized[at + d] = table[best * dim + d];
        table += dim * kSplitSizes[s];
        at += dim;
    }
}

void StabilizeLsf(float* lsf) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k + 1 < kOrder; ++k) {
            if (lsf[k + 1] - lsf[k] < kMinGap) {
                // Each moves away by half the margin, out-of-order pairs from the lower one.
                if (lsf[k + 1] < lsf[k]) {
                    lsf[k + 1] = lsf[k] + 0.5F * kMinGap;
                    lsf[k] = lsf[k + 1] - 0.5F * kMinGap;
                } else {
                    lsf[k] -= 0.5F * kMinGap;
                    lsf[k + 1] += 0.5F * kMinGap;
                }
            }
        }
        for (int k = 0; k < kOrder; ++k) lsf[k] = std::fmin(std::fmax(lsf[k], kLowest), kHighest);
    }
}

void InterpolateLpc(const float* lsfA, const float* lsfB, float weightA, float* a) {
    float lsf[kOrder];
    for (int i = 0; i < kOrder; ++i) lsf[i] = weightA * lsfA[i] + (1.0F - weightA) * lsfB[i];
    LsfToLpc(lsf, a);
}

void SubblockLpc(const Mode& mode, const float* previousLsf, const float* lsf, float* lpc) {
    constexpr int kStride = kOrder + 1;
    if (mode.lsfSets == 1) {
        for (int k = 0; k < mode.subblocks; ++k) {
            const float weightOld = static_cast<float>(mode.subblocks - 1 - k) / 4.0F;
            InterpolateLpc(previousLsf, lsf, weightOld, lpc + k * kStride);
        }
        return;
    }
    const float* second = lsf + kOrder;
    InterpolateLpc(previousLsf, lsf, 0.5F, lpc);
    static constexpr float kFirstWeight[4] = {1.0F, 2.0F / 3.0F, 1.0F / 3.0F, 0.0F};
    for (int k = 1; k <= 4; ++k)
        InterpolateLpc(lsf, second, kFirstWeight[k - 1], lpc + k * kStride);
    LsfToLpc(second, lpc + 5 * kStride);
}

void BandwidthExpand(const float* in, float chirp, float* out) {
    float factor = 1.0F;
    for (int i = 0; i <= kOrder; ++i) {
        out[i] = in[i] * factor;
        factor *= chirp;
    }
}

}  // namespace CrvMedia::Ilbc
