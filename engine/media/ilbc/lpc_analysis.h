#pragma once

#include "ilbc/ilbc_mode.h"

namespace CrvMedia::Ilbc {

// LPC of a windowed stretch of speech: autocorrelation with a lag window and a
// white-noise floor, Levinson-Durbin, then bandwidth expansion.
void AnalyseLpc(const float* speech, const float* window, int length, float* a);

}  // namespace CrvMedia::Ilbc
