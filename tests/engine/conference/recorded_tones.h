#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <vector>

#include "tone_analysis.h"

// What the conference tests measure in a peer's 8 kHz recording.
namespace ConferenceTest {

// A tone that is there stands well clear of the leaks of the others and of
// G.711's noise; one that is not stays under them.
constexpr double kHeard = 0.05;
constexpr double kNotHeard = 0.01;

// One second of the recording, ending `beforeEnd` before its end; empty when
// the recording is shorter.
inline std::span<const float> Second(const std::vector<float>& samples,
                                     std::chrono::milliseconds beforeEnd) {
    const auto end = static_cast<std::ptrdiff_t>(samples.size()) - beforeEnd.count() * 8;
    if (end < 8000) return {};
    return {samples.data() + end - 8000, 8000};
}

inline double Amplitude(std::span<const float> samples, double frequency) {
    return RingovaTest::ToneAmplitude(samples, 8000, frequency);
}

}  // namespace ConferenceTest
