#pragma once

#include "ilbc/ilbc_mode.h"

namespace CrvMedia::Ilbc {

// A(z) = 1 + a1/z + ... on `count` samples. memory holds the last kOrder inputs
// (oldest first) and is updated; it may be null for zero history.
void AnalysisFilter(const float* a, const float* in, int count, float* out, float* memory);

// 1/A(z) in place. memory holds the last kOrder outputs (oldest first).
void SynthesisFilter(const float* a, float* signal, int count, float* memory);

}  // namespace CrvMedia::Ilbc
