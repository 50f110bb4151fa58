#include "media/jitter_buffer.h"

#include <algorithm>
#include <cstdint>

namespace CrvMedia {
namespace {

constexpr int32_t kDelayFloor = 60;
constexpr int32_t kDefaultMaximum = 500;
constexpr int32_t kDefaultInitial = 200;
constexpr int32_t kDefaultResync = 1000;
constexpr int32_t kDefaultShrinkStep = 20;

}  // namespace

JitterBuffer::JitterBuffer(const Settings& settings)
    : minimumDelay_(std::max(settings.minimumDelay, kDelayFloor)),
      maximumDelay_(settings.maximumDelay >= minimumDelay_
                        ? settings.maximumDelay
                        : std::max(kDefaultMaximum, minimumDelay_)),
      resyncThreshold_(settings.resyncThreshold > 0 ? settings.resyncThreshold : kDefaultResync) {
    const auto inRange = [this](int32_t delay) {
        return delay >= minimumDelay_ && delay <= maximumDelay_;
    };
    delay_ = inRange(settings.initialDelay) ? settings.initialDelay
             : inRange(kDefaultInitial)     ? kDefaultInitial
                                            : maximumDelay_;
    spare_.resize(kSpareFrames);
}

int JitterBuffer::Put(void* payload, int32_t duration, int32_t timestamp, int32_t arrival) {
    if (duration <= 0) return kDropped;
    std::lock_guard lock(mutex_);
    if (!started_) {
        started_ = true;
        Reanchor(timestamp, arrival);
    }
    return PutLocked(payload, duration, timestamp, arrival);
}

void JitterBuffer::Reanchor(int64_t timestamp, int32_t arrival) {
    offset_ = arrival - timestamp;
    next_ = int64_t{delay_} + arrival;
}

int JitterBuffer::PutLocked(void* payload, int32_t duration, int64_t timestamp, int32_t arrival) {
    const int64_t scheduled = offset_ + delay_ + timestamp;
    // A frame already over on arrival means the receiver fell behind the sender's
    // timeline (a stalled thread, a suspended machine): treat it like any other
    // frame outside the window, so an empty buffer re-anchors instead of handing
    // every later frame back as late.
    if (scheduled < next_ || scheduled + duration < arrival ||
        scheduled > next_ + delay_ + resyncThreshold_) {
        return OutOfWindow(payload, duration, timestamp, arrival);
    }
    if (scheduled > next_ + delay_) ahead_ = true;

    // The first frame, from the tail, that plays no later than the new one.
    auto after = frames_.end();
    while (after != frames_.begin() && std::prev(after)->scheduled > scheduled) --after;
    // `after` is now the frame that would follow the new one.
    if (after != frames_.begin()) {
        const Frame& before = *std::prev(after);
        if (before.scheduled == scheduled || scheduled < before.scheduled + before.duration) {
            return OutOfWindow(payload, duration, timestamp, arrival);
        }
    }
    if (after != frames_.end() && after->scheduled < scheduled + duration) {
        return OutOfWindow(payload, duration, timestamp, arrival);
    }
    const Frame frame{payload, timestamp, duration, scheduled};
    if (spare_.empty()) {
        frames_.insert(after, frame);
    } else {
        spare_.front() = frame;
        frames_.splice(after, spare_, spare_.begin());
    }
    buffered_ += duration;
    return kBuffered;
}

int JitterBuffer::OutOfWindow(void* payload, int32_t duration, int64_t timestamp, int32_t arrival) {
    if (frames_.empty()) {
        // A straggler older than what was already handed out would play out of order.
        if (handedOut_ && timestamp < lastEnd_ && timestamp > lastEnd_ - resyncThreshold_) {
            return kDropped;
        }
        Reanchor(timestamp, arrival);
        return PutLocked(payload, duration, timestamp, arrival);
    }
    const Frame& tail = frames_.back();
    const int64_t jump = timestamp - (tail.timestamp + tail.duration);
    if (jump > -resyncThreshold_ && jump < resyncThreshold_) return kDropped;
    // The sender's timeline jumped: shift ours so the frame follows the tail.
    offset_ -= jump;
    for (Frame& frame : frames_) frame.timestamp += jump;
    lastEnd_ += jump;
    return PutLocked(payload, duration, timestamp, arrival);
}

int JitterBuffer::Get(void** frame, int32_t now, int32_t frameTime) {
    if (frame == nullptr || frameTime <= 0) return -1;
    std::lock_guard lock(mutex_);
    if (!started_ || now < next_) return kNotYet;
    if (frames_.empty()) {
        next_ += frameTime;
        Grow(frameTime);
        ++requests_;
        return kNothingToPlay;
    }
    Adapt(frameTime);
    ++requests_;
    ahead_ = false;
    const Frame& head = frames_.front();
    if (head.scheduled + head.duration < now) {
        *frame = RemoveHead();
        return kLate;
    }
    if (now < head.scheduled) {
        next_ += frameTime;
        return kNothingToPlay;
    }
    *frame = RemoveHead();
    return kPlay;
}

int32_t JitterBuffer::Next() const {
    std::lock_guard lock(mutex_);
    return static_cast<int32_t>(std::clamp<int64_t>(next_, INT32_MIN, INT32_MAX));
}

bool JitterBuffer::Started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

int JitterBuffer::Pop(void** frame) {
    if (frame == nullptr) return -1;
    std::lock_guard lock(mutex_);
    if (frames_.empty()) return kNotYet;
    *frame = RemoveHead();
    return 0;
}

int32_t JitterBuffer::GetDelay() const {
    std::lock_guard lock(mutex_);
    return delay_;
}

void* JitterBuffer::RemoveHead() {
    const Frame head = frames_.front();
    spare_.splice(spare_.begin(), frames_, frames_.begin());
    next_ = head.scheduled + head.duration;
    buffered_ -= head.duration;
    lastEnd_ = head.timestamp + head.duration;
    handedOut_ = true;
    return head.payload;
}

void JitterBuffer::MoveSchedule(int32_t step) {
    for (Frame& frame : frames_) frame.scheduled += step;
}

void JitterBuffer::Grow(int32_t step) {
    if (requests_ < lastGrow_ + kGrowPeriod) return;
    if (int64_t{delay_} + step <= maximumDelay_) {
        delay_ += step;
        MoveSchedule(step);
    }
    lastGrow_ = requests_;
}

void JitterBuffer::Shrink() {
    if (requests_ < lastShrink_ + kShrinkPeriod) return;
    const int32_t step = frames_.empty() ? kDefaultShrinkStep : frames_.front().duration;
    if (delay_ - step >= minimumDelay_) {
        delay_ -= step;
        MoveSchedule(-step);
    }
    lastShrink_ = requests_;
}

void JitterBuffer::Adapt(int32_t frameTime) {
    const bool full = !frames_.empty() && delay_ - buffered_ <= frames_.front().duration;
    switch (adaptation_) {
        case Adaptation::kNormal:
            if (full) {
                Shrink();
            } else {
                Grow(frameTime);
                adaptation_ = Adaptation::kGrowing;
            }
            break;
        case Adaptation::kGrowing:
            ahead_ = false;
            if (full) {
                adaptation_ = Adaptation::kSteady;
            } else {
                Grow(frameTime);
            }
            break;
        case Adaptation::kSteady:
            if (full) {
                if (ahead_) {
                    Shrink();
                    ahead_ = false;
                    adaptation_ = Adaptation::kNormal;
                }
            } else {
                Grow(frameTime);
                adaptation_ = Adaptation::kGrowing;
            }
            break;
    }
}

}  // namespace CrvMedia
