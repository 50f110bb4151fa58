#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace RingovaTest {

// Measures of a tone in recorded audio: samples in full scale (-1..1) at
// `rate` samples per second.

// The peak amplitude of the sinusoid at `frequency` in the samples (Goertzel):
// a full-scale sine at that frequency gives 1, silence 0.
double ToneAmplitude(std::span<const float> samples, double rate, double frequency);

// The frequency from `low` to `high` Hz, in `step` Hz steps, with the largest
// amplitude in the samples.
double DominantFrequency(std::span<const float> samples, double rate, double low = 100,
                         double high = 3400, double step = 10);

// 16-bit samples (a WAVE file's) in full scale.
std::vector<float> ToFullScale(std::span<const int16_t> samples);

}  // namespace RingovaTest
