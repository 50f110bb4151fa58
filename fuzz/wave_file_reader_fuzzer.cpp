// Arbitrary files for the null device's capture reader: each is refused or
// opened with a format it can play, and reading it to the end and again
// after a rewind never goes past the frames it announced.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "wave_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<std::uint8_t> copy(data, data + size);
    std::FILE* file = fmemopen(copy.data(), copy.size(), "rb");
    if (file == nullptr) return 0;
    CrvMedia::WaveFileReader reader;
    std::string error;
    if (!reader.Open(file, error)) {
        if (error.empty() || reader.IsOpen()) std::abort();
        return 0;
    }
    if (reader.Channels() < 1 || reader.Channels() > 2 ||
        reader.Rate() < CrvMedia::WaveFileReader::kMinRate ||
        reader.Rate() > CrvMedia::WaveFileReader::kMaxRate ||
        reader.Frames() * 2u * static_cast<unsigned>(reader.Channels()) > size)
        std::abort();
    std::vector<std::int16_t> frames(64 * 2);
    for (int pass = 0; pass < 2; ++pass) {
        std::uint32_t total = 0;
        while (const std::uint32_t got = reader.Read(frames.data(), 64)) total += got;
        if (total > reader.Frames()) std::abort();
        reader.Rewind();
    }
    return 0;
}
