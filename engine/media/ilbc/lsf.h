#pragma once

#include "ilbc/ilbc_mode.h"

namespace CrvMedia::Ilbc {

// Line spectral frequencies in radians, ascending; LPC polynomials as
// kOrder + 1 coefficients with a[0] = 1.

void LsfToLpc(const float* lsf, float* a);
void LpcToLsf(const float* a, float* lsf);

// Looks the three split indices up in the codebook.
void DequantizeLsf(const int* indices, float* lsf);
// Nearest codebook entry per split; writes indices and the quantised vector.
void QuantizeLsf(const float* lsf, int* indices, float* quantized);

// Moves neighbours apart that are closer than 50 Hz or out of order, so that
// the synthesis filter is stable.
void StabilizeLsf(float* lsf);

// weightA * a + (1 - weightA) * b, converted to an LPC polynomial.
void InterpolateLpc(const float* lsfA, const float* lsfB, float weightA, float* a);

// Per sub-block LPC polynomials of one frame from its LSF sets (one for 20 ms,
// two for 30 ms) and the previous frame's last set.
void SubblockLpc(const Mode& mode, const float* previousLsf, const float* lsf, float* lpc);

void BandwidthExpand(const float* in, float chirp, float* out);

}  // namespace CrvMedia::Ilbc
