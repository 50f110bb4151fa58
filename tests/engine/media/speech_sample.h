#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace RingovaTest {

// A few seconds of synthetic speech made by espeak-ng and converted by sox to
// 8 kHz mono signed 16-bit. nullopt, with the reason in *why, when either tool
// is missing or fails.
std::optional<std::vector<int16_t>> SpeechAt8kHz(std::string* why);

// Signal-to-noise ratio in dB of `decoded` against `original`, taking the best
// alignment with decoded delayed by 0 .. maxDelay samples (codecs add delay).
double BestAlignedSnr(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded,
                      int maxDelay, int* bestDelay = nullptr);

}  // namespace RingovaTest
