#include "tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace RingovaTest {

double ToneAmplitude(std::span<const float> samples, double rate, double frequency) {
    if (samples.empty()) return 0;
    const double c = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double s1 = 0, s2 = 0;
    for (const float x : samples) {
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

double DominantFrequency(std::span<const float> samples, double rate, double low, double high,
                         double step) {
    double best = low, bestAmplitude = -1;
    for (double f = low; f <= high; f += step) {
        const double amplitude = ToneAmplitude(samples, rate, f);
        if (amplitude > bestAmplitude) {
            bestAmplitude = amplitude;
            best = f;
        }
    }
    return best;
}

std::vector<float> ToFullScale(std::span<const int16_t> samples) {
    std::vector<float> scaled;
    scaled.reserve(samples.size());
    for (const int16_t x : samples) scaled.push_back(static_cast<float>(x) / 32768.0f);
    return scaled;
}

}  // namespace RingovaTest
