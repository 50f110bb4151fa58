#include "wave_file_reader.h"

#include <array>
#include <bit>
#include <cstring>

namespace CrvMedia {
namespace {

// Samples are handed out as the file stores them.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::uint32_t kPlainFormatBytes = 16;
// cbSize, valid bits, channel mask and the sub-format GUID, whose first two
// bytes are the format tag.
constexpr std::uint32_t kExtensibleFormatBytes = 40;
constexpr int kEnoughChunks = 64;

std::uint32_t Le32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

std::uint16_t Le16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace

WaveFileReader::~WaveFileReader() {
    Close();
}

void WaveFileReader::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    rate_ = 0;
    channels_ = 0;
    frames_ = 0;
    position_ = 0;
}

bool WaveFileReader::Open(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open " + path;
        return false;
    }
    return Open(file, error);
}

bool WaveFileReader::Open(std::FILE* file, std::string& error) {
    Close();
    file_ = file;
    const auto fail = [&](const char* why) {
        error = why;
        Close();
        return false;
    };
    if (std::fseek(file_, 0, SEEK_END) != 0) return fail("not a seekable file");
    const long length = std::ftell(file_);
    std::rewind(file_);
    std::array<unsigned char, 12> riff{};
    if (length < 0 || std::fread(riff.data(), 1, riff.size(), file_) != riff.size() ||
        std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");
    bool formatSeen = false;
    for (int chunk = 0; chunk < kEnoughChunks; ++chunk) {
        std::array<unsigned char, 8> header{};
        if (std::fread(header.data(), 1, header.size(), file_) != header.size()) break;
        const std::uint32_t size = Le32(header.data() + 4);
        const long start = std::ftell(file_);
        const long left = length - start;
        if (std::memcmp(header.data(), "data", 4) == 0) {
            if (!formatSeen) return fail("a data chunk before the format chunk");
            const long bytes = size < static_cast<std::uint32_t>(left) ? size : left;
            dataStart_ = start;
            frames_ = static_cast<std::uint32_t>(bytes) / (2u * static_cast<unsigned>(channels_));
            position_ = 0;
            return true;
        }
        if (size > static_cast<std::uint32_t>(left)) return fail("a chunk runs past the end");
        if (std::memcmp(header.data(), "fmt ", 4) == 0) {
            if (!ReadFormat(size, error)) {
                Close();
                return false;
            }
            formatSeen = true;
        }
        // Chunks are padded to an even size.
        if (std::fseek(file_, start + static_cast<long>(size + (size & 1u)), SEEK_SET) != 0) break;
    }
    return fail("no data chunk");
}

bool WaveFileReader::ReadFormat(std::uint32_t size, std::string& error) {
    std::array<unsigned char, kExtensibleFormatBytes> format{};
    const std::uint32_t wanted = size < kExtensibleFormatBytes ? size : kExtensibleFormatBytes;
    if (size < kPlainFormatBytes || std::fread(format.data(), 1, wanted, file_) != wanted) {
        error = "a format chunk too short";
        return false;
    }
    std::uint16_t tag = Le16(format.data());
    if (tag == kFormatExtensible && size >= kExtensibleFormatBytes) tag = Le16(format.data() + 24);
    const std::uint16_t channels = Le16(format.data() + 2);
    const std::uint32_t rate = Le32(format.data() + 4);
    const std::uint16_t blockAlign = Le16(format.data() + 12);
    const std::uint16_t bits = Le16(format.data() + 14);
    if (tag != kFormatPcm || bits != 16) {
        error = "not 16-bit PCM";
        return false;
    }
    if (channels < 1 || channels > 2 || blockAlign != channels * 2) {
        error = "neither mono nor stereo";
        return false;
    }
    if (rate < kMinRate || rate > kMaxRate) {
        error = "a sample rate outside 8000 to 48000 Hz";
        return false;
    }
    channels_ = channels;
    rate_ = rate;
    return true;
}

std::uint32_t WaveFileReader::Read(std::int16_t* samples, std::uint32_t frames) {
    if (file_ == nullptr || samples == nullptr) return 0;
    const std::uint32_t wanted = frames < frames_ - position_ ? frames : frames_ - position_;
    const std::size_t got =
        std::fread(samples, 2u * static_cast<unsigned>(channels_), wanted, file_);
    position_ += static_cast<std::uint32_t>(got);
    return static_cast<std::uint32_t>(got);
}

void WaveFileReader::Rewind() {
    if (file_ == nullptr) return;
    if (std::fseek(file_, dataStart_, SEEK_SET) == 0) position_ = 0;
}

}  // namespace CrvMedia
