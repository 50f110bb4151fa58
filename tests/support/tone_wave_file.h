#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

namespace RingovaTest {

// Writes `seconds` of a sine of `frequency` at `amplitude` (16-bit units) as
// an 8 kHz mono 16-bit PCM WAV file, and answers its path.
inline std::string WriteToneWave(const std::string& path, double frequency, double amplitude,
                                 double seconds) {
    const auto samples = static_cast<std::uint32_t>(8000 * seconds);
    std::string wave = "RIFF";
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) wave.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(36 + samples * 2, 4);
    wave += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(8000, 4);
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    wave += "data";
    put(samples * 2, 4);
    for (std::uint32_t n = 0; n < samples; ++n) {
        const double value = amplitude * std::sin(2 * M_PI * frequency * n / 8000);
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value))), 2);
    }
    std::ofstream(path, std::ios::binary) << wave;
    return path;
}

}  // namespace RingovaTest
