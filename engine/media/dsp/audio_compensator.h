#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sample_ring.h"

namespace CrvMedia {

// Keeps a sound device's sample clock and the engine's millisecond clock in
// step. DeviceTick compares the samples the device has actually taken (or
// delivered) with the time that has passed; once the smoothed difference
// reaches 60 samples the owner stretches a buffer: it repeats or removes a
// stretch of audio whose 16-sample edges match (so the seam falls on a pitch
// period), instead of letting a receive ring run dry or overflow.
//
// Correction() is D = -drift: positive when the device takes fewer samples
// than the clock asks for, negative when it takes more.
//
// Samples added by lengthening that do not fit into the buffer being worked
// on wait in the pending ring (2048 samples) for the next buffer.
//
// One instance serves the microphone path (CompensateCapture); every network
// media source owns one inside its PlaybackCompensator.
//
// Threads: one thread at a time (the device callback, or the Read of the
// owning source, which the device callback calls). No allocation after
// construction: Stretch works in fixed scratch buffers and leaves buffers of
// more than kMaxStretchSamples unchanged.
class AudioCompensator {
  public:
    static constexpr std::size_t kPendingSamples = 2048;
    static constexpr std::size_t kMaxStretchSamples = 1024;
    // |D| from which the owner stretches.
    static constexpr double kThreshold = 60.0;

    explicit AudioCompensator(int sampleRate = 8000);

    // Forgets the clock history and the pending samples; the next tick
    // starts counting again.
    void Reset(int sampleRate);

    // Ticks further apart than this restart the measurement like a reset.
    static constexpr std::uint32_t kMaxTickGapMs = 500;

    // The device took (or delivered) count samples at nowMs (engine clock).
    void DeviceTick(std::size_t count, std::uint32_t nowMs);

    // Lengthens (direction < 0) or shortens (direction >= 0) the count samples
    // of buffer in place. minimum is the least number of samples to add or
    // remove; maximum bounds the removal when shortening. Answers the number
    // of samples added (positive; those beyond count went to the pending
    // ring) or removed (negative; the last |result| samples of buffer are then
    // stale and the caller refills them), 0 when no matching stretch was found.
    int Stretch(std::int16_t* buffer, std::size_t count, int minimum, int maximum, int direction);

    // The microphone side, once per device input buffer (after the echo
    // canceller and the level meter): ticks with the buffer and, when the
    // correction reaches the threshold, shortens it or lengthens it by samples
    // from the pending ring. buffer must hold capacity >= count samples; up to
    // capacity - count samples may be appended (give 2 * count so that a
    // lengthening is delivered whole). Answers the number of samples to
    // deliver.
    std::size_t CompensateCapture(std::int16_t* buffer, std::size_t count, std::size_t capacity,
                                  std::uint32_t nowMs);

    double Correction() const { return correction_; }
    // A correction (or its magnitude) as the int that Stretch takes,
    // truncated toward zero and bounded.
    static int TruncateCorrection(double value);
    // Accounts samples that were added (negative) or removed (positive) outside
    // the device's own consumption.
    void AdjustConsumed(double samples) { consumed_ += samples; }
    double Consumed() const { return consumed_; }
    int SampleRate() const { return rate_; }

    SampleRing& Pending() { return pending_; }

  private:
    int Lengthen(std::int16_t* buffer, int n, int minimum);
    int Shorten(std::int16_t* buffer, int n, int minimum, int maximum);
    int Measure(int p, int q) const;

    SampleRing pending_{kPendingSamples};
    int rate_ = 8000;
    double samplesPerMs_ = 8.0;
    bool firstTick_ = true;
    std::uint32_t startMs_ = 0;
    std::uint32_t lastTickMs_ = 0;
    double consumed_ = 0.0;
    double drift_ = 0.0;
    double correction_ = 0.0;
    std::array<std::int16_t, kMaxStretchSamples> normalised_{};
    std::array<std::int16_t, 2 * kMaxStretchSamples> stretched_{};
};

}  // namespace CrvMedia
