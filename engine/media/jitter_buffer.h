#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

namespace CrvMedia {

// Playout scheduling for one call's received voice frames.
//
// Each frame is scheduled at (arrival - timestamp of the first frame) + delay +
// its timestamp. Late and overlapping frames are dropped, a sender whose timeline
// jumps by the resync threshold or more is resynchronised, and the delay adapts
// between the minimum and maximum: one frame more when the buffer runs dry, one
// frame less when frames keep arriving well ahead of their schedule. All times
// are milliseconds on the caller's clock, which must not wrap (a monotonic
// clock since the engine started).
//
// Payloads stay the caller's: the buffer only keeps the pointer and hands it back
// through Get (0 or 1) or Pop; a payload whose Put answered 1 was not kept.
//
// Threads: every operation takes the buffer's mutex, so Put and Get on the media
// thread and Pop on the thread that stops the source may interleave.
class JitterBuffer {
  public:
    enum PutResult : int { kBuffered = 0, kDropped = 1 };
    enum GetResult : int { kPlay = 0, kLate = 1, kNothingToPlay = 2, kNotYet = 3 };

    struct Settings {
        int32_t minimumDelay;
        int32_t maximumDelay;
        int32_t initialDelay;
        int32_t resyncThreshold;
    };
    // What both media paths use: minimum 60, maximum 120, initial 60, resync 500.
    static constexpr Settings kMediaPathSettings = {40, 120, 60, 500};

    explicit JitterBuffer(const Settings& settings = kMediaPathSettings);
    JitterBuffer(const JitterBuffer&) = delete;
    JitterBuffer& operator=(const JitterBuffer&) = delete;

    // A frame without a positive duration is dropped.
    int Put(void* payload, int32_t duration, int32_t timestamp, int32_t arrival);
    // -1 for a null frame pointer or a frame time that is not positive.
    // kPlay: play *frame; kLate: release *frame unplayed; kNothingToPlay: play one
    // frame time of concealment; kNotYet: too early, or nothing was ever put.
    int Get(void** frame, int32_t now, int32_t frameTime);
    // The time of the next playout; the caller's next Get is due then.
    int32_t Next() const;
    // Whether a frame was ever put: until then no playout is due.
    bool Started() const;
    // 0 and the earliest frame, kNotYet when empty, -1 for a null frame pointer.
    int Pop(void** frame);
    int32_t GetDelay() const;

    int32_t MinimumDelay() const { return minimumDelay_; }
    int32_t MaximumDelay() const { return maximumDelay_; }
    int32_t ResyncThreshold() const { return resyncThreshold_; }

  private:
    // Times inside are 64-bit so that no sender's timestamps can overflow them.
    struct Frame {
        void* payload;
        int64_t timestamp;
        int32_t duration;
        int64_t scheduled;
    };
    enum class Adaptation { kNormal, kGrowing, kSteady };

    int PutLocked(void* payload, int32_t duration, int64_t timestamp, int32_t arrival);
    int OutOfWindow(void* payload, int32_t duration, int64_t timestamp, int32_t arrival);
    void* RemoveHead();
    void Grow(int32_t step);
    void Shrink();
    void Adapt(int32_t frameTime);
    void MoveSchedule(int32_t step);
    void Reanchor(int64_t timestamp, int32_t arrival);

    mutable std::mutex mutex_;
    std::list<Frame> frames_;  // ordered by scheduled time; front plays first
    // Nodes made with the buffer and moved to and from frames_, so that a
    // put or a get allocates nothing while this many frames or fewer wait.
    static constexpr std::size_t kSpareFrames = 64;
    std::list<Frame> spare_;
    int32_t minimumDelay_;
    int32_t maximumDelay_;
    int32_t resyncThreshold_;
    static constexpr int32_t kGrowPeriod = 4;
    static constexpr int32_t kShrinkPeriod = 20;
    int64_t offset_ = 0;
    int32_t delay_;
    int64_t next_ = 0;
    int64_t buffered_ = 0;
    bool ahead_ = false;
    int32_t requests_ = 0;
    int32_t lastGrow_ = 0;
    int32_t lastShrink_ = 0;
    Adaptation adaptation_ = Adaptation::kNormal;
    bool started_ = false;
    // Sender-timeline end of the last frame handed out, to refuse stragglers.
    int64_t lastEnd_ = 0;
    bool handedOut_ = false;
};

}  // namespace CrvMedia
