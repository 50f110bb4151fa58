#include "media/file_media_stream_source.h"

#include <array>
#include <cstring>
#include <utility>

namespace CrvMedia {
namespace {

using Header = std::array<uint8_t, FileMediaStreamSource::kHeaderBytes>;

void PutLe(Header& header, size_t offset, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        header[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

Header MakeHeader(uint32_t sampleRate, uint32_t dataBytes) {
    constexpr uint16_t kPcm = 1;
    constexpr uint16_t kMono = 1;
    constexpr uint16_t kBlockAlign = 2;
    constexpr uint16_t kBitsPerSample = 16;
    Header header{};
    std::memcpy(header.data(), "RIFF", 4);
    PutLe(header, 4, 36 + dataBytes, 4);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    PutLe(header, 16, 16, 4);
    PutLe(header, 20, kPcm, 2);
    PutLe(header, 22, kMono, 2);
    PutLe(header, 24, sampleRate, 4);
    PutLe(header, 28, sampleRate * kBlockAlign, 4);
    PutLe(header, 32, kBlockAlign, 2);
    PutLe(header, 34, kBitsPerSample, 2);
    std::memcpy(header.data() + 36, "data", 4);
    PutLe(header, 40, dataBytes, 4);
    return header;
}

bool WriteHeader(std::FILE* file, const Header& header) {
    return std::fseek(file, 0, SEEK_SET) == 0 &&
           std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
           std::fflush(file) == 0;
}

}  // namespace

FileMediaStreamSource::FileMediaStreamSource(std::string fileName, uint16_t sampleRate)
    : MediaStreamSource(sampleRate, kConsumer), fileName_(std::move(fileName)) {}

FileMediaStreamSource::~FileMediaStreamSource() {
    const std::lock_guard lock(mutex_);
    CloseLocked();
}

Result FileMediaStreamSource::Open() {
    const std::lock_guard lock(mutex_);
    if (file_ != nullptr || fileName_.empty()) return Result::NotAvailable;
    file_ = std::fopen(fileName_.c_str(), "wb");
    if (file_ == nullptr) return Result::NotAvailable;
    samplesWritten_ = 0;
    if (!WriteHeader(file_, MakeHeader(GetSampleRate(), 0))) {
        std::fclose(file_);
        file_ = nullptr;
        return Result::NotAvailable;
    }
    return Result::Ok;
}

Result FileMediaStreamSource::Close() {
    const std::lock_guard lock(mutex_);
    return CloseLocked();
}

Result FileMediaStreamSource::CloseLocked() {
    if (IsStarted()) Stop();
    if (file_ == nullptr) return Result::NotAvailable;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) return Result::NotAvailable;
    // Reopened rather than rewritten through the old handle so that the
    // samples are on disk before the header claims them.
    if (std::FILE* file = std::fopen(fileName_.c_str(), "r+b")) {
        WriteHeader(file, MakeHeader(GetSampleRate(), samplesWritten_ * 2));
        std::fclose(file);
    }
    return Result::Ok;
}

Result FileMediaStreamSource::Push(const uint8_t* buffer, int32_t length) {
    if (!IsStarted() || buffer == nullptr || length <= 0) return Result::NotAvailable;
    const std::lock_guard lock(mutex_);
    if (file_ == nullptr) return Result::NotAvailable;
    const size_t samples = static_cast<size_t>(length) / 2;
    const size_t written = std::fwrite(buffer, 2, samples, file_);
    const bool flushed = std::fflush(file_) == 0;
    samplesWritten_ += static_cast<uint32_t>(written);
    if (written != samples || !flushed) {
        CloseLocked();
        return Result::NotAvailable;
    }
    return Result::Ok;
}

Result FileMediaStreamSource::Pull(uint8_t* buffer, int32_t* length) {
    if (buffer == nullptr || length == nullptr) return Result::InvalidArgument;
    *length = 0;
    return Result::NotAvailable;
}

uint32_t FileMediaStreamSource::SamplesWritten() const {
    const std::lock_guard lock(mutex_);
    return samplesWritten_;
}

bool FileMediaStreamSource::FileOpen() const {
    const std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

}  // namespace CrvMedia
