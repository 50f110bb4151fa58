#include "media/media_source_recording.h"

#include <algorithm>
#include <cstdlib>

#include "media/file_media_stream_source.h"

namespace CrvMedia {
namespace {

// The power-weighted mix of the device tables, for two samples. Two
// full-scale squares overflow 32 bits, hence the 64-bit sums.
int16_t MixPair(int16_t received, int16_t sent) {
    const int64_t r = received;
    const int64_t s = sent;
    const int64_t magnitudes = std::abs(r) + std::abs(s);
    if (magnitudes == 0) return 0;
    const int64_t squares = (r < 0 ? -r * r : r * r) + (s < 0 ? -s * s : s * s);
    return static_cast<int16_t>(squares / magnitudes);
}

}  // namespace

MediaSourceRecording::MediaSourceRecording()
    : receivedFrame_(kRingBytes / 2), sentFrame_(kRingBytes / 2) {}

MediaSourceRecording::~MediaSourceRecording() {
    Stop();
}

void MediaSourceRecording::Start(FileMediaStreamSource* recorder, int32_t mode, uint32_t nowMs) {
    if (recorder == nullptr) return;
    Stop();
    {
        const std::lock_guard lock(mutex_);
        received_.Flush();
        sent_.Flush();
        taken_.Flush();
        nextMs_ = nowMs + kStepMs;
        mode_ = mode;
        recorder_ = recorder;
    }
    writerStop_ = false;
    writerRecorder_ = recorder;
    writer_ = std::thread([this] { Write(); });
    recording_.store(true, std::memory_order_release);
}

void MediaSourceRecording::Stop() {
    {
        const std::lock_guard lock(mutex_);
        recording_.store(false, std::memory_order_release);
        recorder_ = nullptr;
        mode_ = kStopped;
        received_.Flush();
        sent_.Flush();
    }
    StopWriter();
}

void MediaSourceRecording::StopWriter() {
    if (!writer_.joinable()) return;
    {
        const std::lock_guard lock(writerMutex_);
        writerStop_ = true;
    }
    writerWake_.notify_one();
    writer_.join();
    writerRecorder_ = nullptr;
}

void MediaSourceRecording::Write() {
    std::vector<uint8_t> chunk(kRingBytes);
    std::unique_lock lock(writerMutex_);
    for (;;) {
        writerWake_.wait(lock, [this] { return writerStop_ || taken_.Available() > 0; });
        const bool stopping = writerStop_;
        lock.unlock();
        // Frames taken before a stop still reach the file: they are the
        // recording's last 20 ms, not audio still in flight.
        for (uint32_t got = 0; (got = taken_.Read(chunk.data(), kRingBytes)) > 0;) {
            writerRecorder_->Push(chunk.data(), static_cast<int32_t>(got));
        }
        lock.lock();
        if (stopping) return;
    }
}

uint32_t MediaSourceRecording::NextStepMs() const {
    const std::lock_guard lock(mutex_);
    return nextMs_;
}

int32_t MediaSourceRecording::GetMode() const {
    const std::lock_guard lock(mutex_);
    return mode_;
}

void MediaSourceRecording::FeedReceived(const uint8_t* pcm, uint32_t bytes) {
    if (pcm != nullptr && Recording()) received_.Write(pcm, bytes);
}

void MediaSourceRecording::FeedSent(const uint8_t* pcm, uint32_t bytes) {
    if (pcm != nullptr && Recording()) sent_.Write(pcm, bytes);
}

void MediaSourceRecording::TakeFrame(AudioRingBuffer& ring, int16_t* frame, uint32_t frameBytes) {
    auto* bytes = reinterpret_cast<uint8_t*>(frame);
    const uint32_t got = ring.Read(bytes, frameBytes);
    std::fill(bytes + got, bytes + frameBytes, uint8_t{0});
}

bool MediaSourceRecording::Step(uint32_t nowMs, uint32_t frameBytes) {
    if (!Recording()) return false;
    const std::lock_guard lock(mutex_);
    // Signed difference, so the comparison survives the clock's wrap.
    if (recorder_ == nullptr || static_cast<int32_t>(nowMs - nextMs_) < 0) return false;
    nextMs_ = nowMs + kStepMs;
    frameBytes = std::min(frameBytes & ~1U, kRingBytes);
    if (frameBytes == 0) return false;
    const int16_t* frame = nullptr;
    switch (mode_) {
        case kSent:
            TakeFrame(sent_, sentFrame_.data(), frameBytes);
            frame = sentFrame_.data();
            break;
        case kReceived:
            TakeFrame(received_, receivedFrame_.data(), frameBytes);
            frame = receivedFrame_.data();
            break;
        case kMixed: {
            TakeFrame(received_, receivedFrame_.data(), frameBytes);
            TakeFrame(sent_, sentFrame_.data(), frameBytes);
            const uint32_t samples = frameBytes / 2;
            for (uint32_t i = 0; i < samples; ++i) {
                receivedFrame_[i] = MixPair(receivedFrame_[i], sentFrame_[i]);
            }
            frame = receivedFrame_.data();
            break;
        }
        default:
            return false;
    }
    taken_.Write(reinterpret_cast<const uint8_t*>(frame), frameBytes);
    {
        // Taken between the writer's look at the ring and its wait, the
        // wake-up would otherwise be lost.
        const std::lock_guard wake(writerMutex_);
    }
    writerWake_.notify_one();
    return true;
}

}  // namespace CrvMedia
