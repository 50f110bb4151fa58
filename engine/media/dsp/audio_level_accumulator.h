#pragma once

#include <cstddef>
#include <cstdint>

namespace CrvMedia {

// The smoothed peak level of one direction of the sound device (the device
// layer owns one for the input and one for the output).
//
// Each Measure moves the level 20 % of the way towards the buffer's peak
// (relative to full scale), so a full-scale buffer drives it towards 1.0
// (0 dB) and silence towards 0.
//
// Threads: Measure and Reset are called from the device callback under the
// device mutex; LevelDb is read there too when the audio-level event is made.
// No allocation.
class AudioLevelAccumulator {
  public:
    // The figure reported for silence and for a stopped stream.
    static constexpr double kSilenceDb = -99.0;

    void Measure(const std::int16_t* samples, std::size_t count);
    void Reset() { level_ = 0.0; }

    // 0..1.
    double Level() const { return level_; }
    // 20 log10(level), never below kSilenceDb.
    double LevelDb() const;

  private:
    double level_ = 0.0;
};

}  // namespace CrvMedia
