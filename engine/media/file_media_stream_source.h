#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "media/media_stream_source.h"

namespace CrvMedia {

// A call recording: 16-bit mono PCM pushed into it is appended to a RIFF
// WAVE file. The 44-byte header is written when the file is created, with
// both sizes at their open values (RIFF 36, data 0), and rewritten with the
// real sizes when the file is closed, so a file whose writer died still
// opens as an empty-looking WAVE and a closed one is complete.
//
// Consumer only: Push writes; Pull, Read and Write give nothing.
//
// Threads: Open, Close, Start and Stop on the call's (client) thread; Push
// on the media source's thread. Every file operation takes the recorder's
// own mutex, so Close may race Push safely. Owned by the call that made it.
class FileMediaStreamSource final : public MediaStreamSource {
  public:
    static constexpr uint32_t kHeaderBytes = 44;

    explicit FileMediaStreamSource(std::string fileName, uint16_t sampleRate = 8000);
    ~FileMediaStreamSource() override;

    // Creates (or truncates) the file and writes the open header. Ok, or
    // NotAvailable when a file is already open, there is no name or it cannot be created.
    Result Open() override;
    // Stops the recorder, closes the file and completes its header. Ok, or
    // NotAvailable when no file was open.
    Result Close() override;
    // Appends length / 2 samples and flushes. NotAvailable unless started with a file
    // open and given a non-empty buffer; a short write closes the file (with
    // its header completed) and answers NotAvailable.
    Result Push(const uint8_t* buffer, int32_t length) override;
    Result Pull(uint8_t* buffer, int32_t* length) override;

    const std::string& FileName() const { return fileName_; }
    uint32_t SamplesWritten() const;
    bool FileOpen() const;

  private:
    Result CloseLocked();

    std::string fileName_;
    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
    uint32_t samplesWritten_ = 0;
};

}  // namespace CrvMedia
