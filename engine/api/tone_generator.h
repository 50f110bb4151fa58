#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

// Two-frequency tones at 8000 samples per second as signed 16-bit PCM, the
// sample data the sound exports take. Pure functions, any thread.
namespace ToneGenerator {

// Sample n is (sin(2 pi f1 n / 8000) + sin(2 pi f2 n / 8000)) x 16384,
// limited to the 16-bit range (the two peaks together reach 32768).
void generate(std::uint16_t frequency1, std::uint16_t frequency2, std::span<std::int16_t> out);

// The high and low frequency of DTMF tone 0..16 (digits, star, hash, A to
// D, and 16 again A), or nothing for another index.
std::optional<std::pair<std::uint16_t, std::uint16_t>> dtmfFrequencies(std::int32_t toneIndex);

}  // namespace ToneGenerator
