#include "audio_level_accumulator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace CrvMedia {

void AudioLevelAccumulator::Measure(const std::int16_t* samples, std::size_t count) {
    int peak = 0;
    for (std::size_t i = 0; i < count; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    // -32768 counts as full scale, so the level never passes 1.0.
    const double relative = std::min(peak, 32767) / 32767.0;
    level_ += 0.2 * (relative - level_);
}

double AudioLevelAccumulator::LevelDb() const {
    return std::max(kSilenceDb, 20.0 * std::log10(level_ + 1e-99));
}

}  // namespace CrvMedia
