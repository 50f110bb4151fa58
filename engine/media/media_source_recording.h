#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "media/audio_ring_buffer.h"

namespace CrvMedia {

class FileMediaStreamSource;

// The recording side of a call's network media source (RTP or IAX2), which
// embeds one: the source's receive step feeds what it decoded, its send step
// what it is about to encode, and its own thread calls Step, which every
// 20 ms takes one frame of the sent audio (mode 0), the received audio
// (mode 1) or the two mixed (mode 2). The file write happens on a writer
// thread of the recording's own, fed through a ring, so that a slow disk
// never delays the media thread's packets.
//
// Missing audio becomes silence, so a file grows by one frame per step
// whatever arrived. Audio still in the feed rings when recording stops is
// dropped; frames already taken reach the file before Stop returns.
//
// Threads: Start and Stop on the call's thread; FeedReceived and FeedSent on
// the source's receive and send steps; Step and NextStepMs on the source's
// thread; the recorder's Push on the writer thread only. Start, Stop and Step
// hold the recording mutex; the feeds and the writer's ring take only the
// rings' own mutexes. Once Stop has returned nothing touches the recorder, so
// the call may close and destroy it. The recorder is not owned.
class MediaSourceRecording {
  public:
    enum Mode : int32_t { kSent = 0, kReceived = 1, kMixed = 2, kStopped = 3 };
    static constexpr uint32_t kRingBytes = 2048;
    static constexpr uint32_t kStepMs = 20;
    // Frames the writer may fall behind by before frames are dropped: a
    // second of audio at 8 kHz.
    static constexpr uint32_t kWriterRingBytes = 16384;

    MediaSourceRecording();
    ~MediaSourceRecording();
    MediaSourceRecording(const MediaSourceRecording&) = delete;
    MediaSourceRecording& operator=(const MediaSourceRecording&) = delete;

    // Starts (or restarts with empty rings) recording into recorder; the
    // first frame is due 20 ms after nowMs. A null recorder does nothing.
    void Start(FileMediaStreamSource* recorder, int32_t mode, uint32_t nowMs);
    // Forgets the recorder, empties the rings and sets the mode to 3.
    void Stop();

    // Copies of what the source played or sent; dropped while not recording
    // and where a ring is full.
    void FeedReceived(const uint8_t* pcm, uint32_t bytes);
    void FeedSent(const uint8_t* pcm, uint32_t bytes);

    // When recording and due at nowMs (engine millisecond clock, wrapping),
    // hands one frame of frameBytes (at most kRingBytes) to the writer and
    // schedules the next. Answers whether a frame was taken.
    bool Step(uint32_t nowMs, uint32_t frameBytes);
    // When the next Step is due (meaningful while recording).
    uint32_t NextStepMs() const;

    bool Recording() const { return recording_.load(std::memory_order_acquire); }
    int32_t GetMode() const;

  private:
    // Reads frameBytes from a ring into frame, completing with silence.
    static void TakeFrame(AudioRingBuffer& ring, int16_t* frame, uint32_t frameBytes);
    void Write();
    void StopWriter();

    mutable std::mutex mutex_;
    std::atomic<bool> recording_ = false;
    FileMediaStreamSource* recorder_ = nullptr;
    int32_t mode_ = kStopped;
    uint32_t nextMs_ = 0;
    // Made once so that the steps never allocate; Start and Stop flush them.
    AudioRingBuffer received_{kRingBytes};
    AudioRingBuffer sent_{kRingBytes};
    std::vector<int16_t> receivedFrame_;
    std::vector<int16_t> sentFrame_;

    // Step -> writer thread. The writer owns the recorder while it runs.
    AudioRingBuffer taken_{kWriterRingBytes};
    std::mutex writerMutex_;
    std::condition_variable writerWake_;
    bool writerStop_ = false;
    FileMediaStreamSource* writerRecorder_ = nullptr;
    std::thread writer_;
};

}  // namespace CrvMedia
