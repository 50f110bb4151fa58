#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace RingovaTest {

// A recording as the tests read it back: the raw bytes, the header's fields
// and the samples after the 44-byte header.
struct WaveFile {
    std::vector<uint8_t> bytes;

    static WaveFile Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return WaveFile{std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})};
    }

    uint32_t U32(size_t offset) const {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i) value |= uint32_t{bytes.at(offset + i)} << (8 * i);
        return value;
    }
    uint16_t U16(size_t offset) const {
        return static_cast<uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
    }
    std::string Tag(size_t offset) const {
        return std::string(reinterpret_cast<const char*>(bytes.data() + offset), 4);
    }
    std::vector<int16_t> Samples() const {
        if (bytes.size() < 44) return {};
        std::vector<int16_t> samples((bytes.size() - 44) / 2);
        // An empty vector's data() may be null, which memcpy must never get.
        if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
        return samples;
    }
    // Every fixed field of a mono 16-bit PCM header at `rate`, and the two
    // sizes agreeing with the file's length.
    bool ValidPcmHeader(uint32_t rate = 8000) const {
        return bytes.size() >= 44 && Tag(0) == "RIFF" && Tag(8) == "WAVE" && Tag(12) == "fmt " &&
               U32(16) == 16 && U16(20) == 1 && U16(22) == 1 && U32(24) == rate &&
               U32(28) == rate * 2 && U16(32) == 2 && U16(34) == 16 && Tag(36) == "data" &&
               U32(40) == bytes.size() - 44 && U32(4) == 36 + U32(40);
    }
};

}  // namespace RingovaTest
