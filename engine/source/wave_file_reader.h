#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace CrvMedia {

// 16-bit PCM samples out of a RIFF WAVE file: mono or stereo, 8000 to 48000
// Hz, plain or WAVE_FORMAT_EXTENSIBLE; chunks other than "fmt " and "data"
// are skipped. Anything else (compressed or 8/24/32-bit audio, a "data"
// chunk before "fmt ", chunks that run past the end) is refused when opening,
// so a file is never half-read as noise. A "data" size larger than the file,
// as left by a writer that died, is cut to what the file holds.
//
// Threads: one at a time.
class WaveFileReader {
  public:
    static constexpr std::uint32_t kMinRate = 8000;
    static constexpr std::uint32_t kMaxRate = 48000;

    WaveFileReader() = default;
    ~WaveFileReader();
    WaveFileReader(const WaveFileReader&) = delete;
    WaveFileReader& operator=(const WaveFileReader&) = delete;

    // false with the reason in `error` when the file cannot be read as above.
    bool Open(const std::string& path, std::string& error);
    // Takes the file over (and closes it on failure as well).
    bool Open(std::FILE* file, std::string& error);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // Up to `frames` frames (channels interleaved) into samples; the frames
    // read, fewer only at the end of the data.
    std::uint32_t Read(std::int16_t* samples, std::uint32_t frames);
    // Back to the first frame.
    void Rewind();

    std::uint32_t Rate() const { return rate_; }
    int Channels() const { return channels_; }
    std::uint32_t Frames() const { return frames_; }

  private:
    bool ReadFormat(std::uint32_t size, std::string& error);

    std::FILE* file_ = nullptr;
    std::uint32_t rate_ = 0;
    int channels_ = 0;
    long dataStart_ = 0;
    std::uint32_t frames_ = 0;
    std::uint32_t position_ = 0;
};

}  // namespace CrvMedia
