#include "audio_compensator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace CrvMedia {
namespace {

constexpr int kWindow = 16;
// Sum over a 16-sample window of the absolute differences of the normalised
// copies; a mean difference of 1600 or more is no match.
constexpr int kNoMatch = 1600 * kWindow;

}  // namespace

AudioCompensator::AudioCompensator(int sampleRate) {
    Reset(sampleRate);
}

void AudioCompensator::Reset(int sampleRate) {
    rate_ = sampleRate;
    samplesPerMs_ = sampleRate * 0.001;
    firstTick_ = true;
    startMs_ = 0;
    consumed_ = 0.0;
    drift_ = 0.0;
    correction_ = 0.0;
    pending_.Flush();
}

void AudioCompensator::DeviceTick(std::size_t count, std::uint32_t nowMs) {
    // A pause in the ticks (a source detached while on hold, a stalled
    // device) is no clock drift: measuring across it would make the owner
    // stretch or squeeze audio for as long as the pause lasted.
    const bool resumed = !firstTick_ && nowMs - lastTickMs_ > kMaxTickGapMs;
    lastTickMs_ = nowMs;
    if (firstTick_ || resumed) {
        firstTick_ = false;
        startMs_ = nowMs;
        consumed_ = static_cast<double>(count);
        drift_ = 0.0;
        correction_ = 0.0;
        return;
    }
    const std::uint32_t elapsed = nowMs - startMs_;
    drift_ = 0.625 * drift_ + 0.375 * (consumed_ - elapsed * samplesPerMs_);
    consumed_ += static_cast<double>(count);
    correction_ = -drift_;
}

int AudioCompensator::TruncateCorrection(double value) {
    // Stretching never moves more than a buffer, so larger figures need not
    // survive the conversion (which would overflow int for huge ones).
    constexpr double kLimit = 2.0 * kMaxStretchSamples;
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

int AudioCompensator::Measure(int p, int q) const {
    int sum = 0;
    for (int j = 0; j < kWindow; ++j) {
        sum += std::abs(normalised_[static_cast<std::size_t>(p + j)] -
                        normalised_[static_cast<std::size_t>(q + j)]);
    }
    return sum;
}

int AudioCompensator::Stretch(std::int16_t* buffer, std::size_t count, int minimum, int maximum,
                              int direction) {
    if (buffer == nullptr || count > kMaxStretchSamples) {
        return 0;
    }
    const int n = static_cast<int>(count);
    minimum = std::max(minimum, 1);
    // Matching on a normalised copy makes the threshold independent of the
    // speaker's loudness.
    int peak = 0;
    for (int j = 0; j < n; ++j) {
        peak = std::max(peak, std::abs(static_cast<int>(buffer[j])));
    }
    for (int j = 0; j < n; ++j) {
        normalised_[static_cast<std::size_t>(j)] =
            peak > 0 && peak < 24575 ? static_cast<std::int16_t>(buffer[j] * 32767 / peak)
                                     : buffer[j];
    }
    return direction < 0 ? Lengthen(buffer, n, minimum) : Shorten(buffer, n, minimum, maximum);
}

int AudioCompensator::Lengthen(std::int16_t* buffer, int n, int minimum) {
    int best = -1;
    int bestMeasure = std::numeric_limits<int>::max();
    for (int q = 0; q <= n - minimum - kWindow; ++q) {
        const int measure = Measure(q, n - kWindow);
        if (measure < bestMeasure) {
            bestMeasure = measure;
            best = q;
        }
    }
    if (best < 0 || bestMeasure >= kNoMatch) {
        return 0;
    }
    // Samples 0..n-17, then best..n-17 again, then the matched tail.
    const auto head = buffer + (n - kWindow);
    auto out = std::copy(buffer, head, stretched_.begin());
    out = std::copy(buffer + best, head, out);
    out = std::copy(head, buffer + n, out);
    const int added = n - kWindow - best;
    std::copy_n(stretched_.begin(), n, buffer);
    pending_.Write(stretched_.data() + n, static_cast<std::size_t>(added));
    return added;
}

int AudioCompensator::Shorten(std::int16_t* buffer, int n, int minimum, int maximum) {
    const int upper = maximum + 2 * kWindow > n ? n - 2 * kWindow : maximum;
    int best = -1;
    int bestMeasure = std::numeric_limits<int>::max();
    for (int q = upper + kWindow; q >= minimum + kWindow; --q) {
        const int measure = Measure(0, q);
        if (measure < bestMeasure) {
            bestMeasure = measure;
            best = q;
        }
    }
    if (best < 0 || bestMeasure >= kNoMatch) {
        return 0;
    }
    // Blend the first window into its match, then continue after the match.
    for (int j = 0; j < kWindow; ++j) {
        stretched_[static_cast<std::size_t>(j)] =
            static_cast<std::int16_t>((buffer[j] + buffer[best + j]) / 2);
    }
    std::copy(buffer + best + kWindow, buffer + n, stretched_.begin() + kWindow);
    std::copy_n(stretched_.begin(), n - best, buffer);
    return -best;
}

std::size_t AudioCompensator::CompensateCapture(std::int16_t* buffer, std::size_t count,
                                                std::size_t capacity, std::uint32_t nowMs) {
    DeviceTick(count, nowMs);
    const double excess = -correction_;
    if (excess < kThreshold && excess > -kThreshold) {
        return count;
    }
    const int amount = static_cast<int>(std::fabs(excess));
    const int added =
        Stretch(buffer, count, std::min(amount, 20), amount, static_cast<int>(excess));
    consumed_ += added;
    if (added > 0) {
        const std::size_t room = capacity > count ? capacity - count : 0;
        const std::size_t taken =
            pending_.Read(buffer + count, std::min(room, static_cast<std::size_t>(added)));
        // What did not fit would come out later, out of order: drop it.
        pending_.Flush();
        return count + taken;
    }
    return count - static_cast<std::size_t>(-added);
}

}  // namespace CrvMedia
