#pragma once

namespace CrvMedia::Ilbc {

extern const float kHighPassInZeros[3];
extern const float kHighPassInPoles[3];
extern const float kHighPassOutZeros[3];
extern const float kHighPassOutPoles[3];
extern const float kDownsampleFilter[7];
extern const float kStateLevels[8];
extern const float kStateMaxLevels[64];
extern const float kExpansionFilter[8];
extern const float kGainLevels3[8];
extern const float kGainLevels4[16];
extern const float kGainLevels5[32];
extern const float kPolyphaseFilters[28];
extern const float kLsfMean[10];
extern const float kHannWindow[240];
extern const float kAsymmetricWindow[240];
extern const float kLagWindow[11];
extern const float kLsfCodebook[1088];

}  // namespace CrvMedia::Ilbc
