#include "tone_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ToneGenerator {

void generate(std::uint16_t frequency1, std::uint16_t frequency2, std::span<std::int16_t> out) {
    constexpr double kRate = 8000.0;
    constexpr double kAmplitude = 16384.0;
    const double f1 = frequency1;
    const double f2 = frequency2;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double index = static_cast<double>(n);
        // Evaluated in the order of the documented formula, so that results
        // truncate the same way as any reference computing it literally.
        const double value = (std::sin(2.0 * std::numbers::pi * f1 * index / kRate) +
                              std::sin(2.0 * std::numbers::pi * f2 * index / kRate)) *
                             kAmplitude;
        out[n] = static_cast<std::int16_t>(std::clamp(std::trunc(value), -32768.0, 32767.0));
    }
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> dtmfFrequencies(std::int32_t toneIndex) {
    static constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 17> kTones = {{
        {1336, 941},
        {1209, 697},
        {1336, 697},
        {1477, 697},
        {1209, 770},
        {1336, 770},
        {1477, 770},
        {1209, 852},
        {1336, 852},
        {1477, 852},
        {1209, 941},
        {1477, 941},
        {1633, 697},
        {1633, 770},
        {1633, 852},
        {1633, 941},
        {1633, 697},
    }};
    if (toneIndex < 0 || static_cast<std::size_t>(toneIndex) >= kTones.size()) {
        return std::nullopt;
    }
    return kTones[static_cast<std::size_t>(toneIndex)];
}

}  // namespace ToneGenerator
