#pragma once

// Stands in for the sound device: every 10 ms it writes 10 ms of a tone into
// a source (the microphone side) and reads 10 ms out of it (the speaker side),
// keeping what it read and how many reads came back short.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "media/media_stream_source.h"

namespace RingovaTest {

class PacedDevice {
  public:
    static constexpr int kChunk = 80;

    PacedDevice(CrvMedia::MediaStreamSource& source, double frequency, double amplitude)
        : source_(source), frequency_(frequency), amplitude_(amplitude) {
        thread_ = std::thread([this] { Run(); });
    }
    ~PacedDevice() { Stop(); }

    void Stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }

    std::vector<int16_t> Played() const {
        std::lock_guard lock(mutex_);
        return played_;
    }
    // Reads after the first full one that came back with fewer samples than asked.
    int ShortReads() const { return shortReads_; }

  private:
    void Run() {
        auto next = std::chrono::steady_clock::now();
        int64_t n = 0;
        bool primed = false;
        while (running_) {
            int16_t out[kChunk];
            for (int i = 0; i < kChunk; ++i, ++n) {
                out[i] = static_cast<int16_t>(
                    amplitude_ * std::sin(2 * std::numbers::pi * frequency_ * n / 8000.0));
            }
            source_.Write(reinterpret_cast<uint8_t*>(out), sizeof out);
            int16_t in[kChunk] = {};
            int32_t length = sizeof in;
            if (source_.Read(reinterpret_cast<uint8_t*>(in), &length) == Result::Ok) {
                if (length == static_cast<int32_t>(sizeof in)) primed = true;
                if (primed && length < static_cast<int32_t>(sizeof in)) ++shortReads_;
                std::lock_guard lock(mutex_);
                if (primed) played_.insert(played_.end(), in, in + kChunk);
            }
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    }

    CrvMedia::MediaStreamSource& source_;
    double frequency_;
    double amplitude_;
    std::atomic<bool> running_ = true;
    std::atomic<int> shortReads_ = 0;
    mutable std::mutex mutex_;
    std::vector<int16_t> played_;
    std::thread thread_;
};

// Power of one frequency in a block (Goertzel), normalised to the block length.
inline double TonePower(const std::vector<int16_t>& x, std::size_t from, std::size_t count,
                        double frequency) {
    const double w = 2 * std::numbers::pi * frequency / 8000.0;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2 * power / (static_cast<double>(count) * static_cast<double>(count));
}

// The frequency (10 Hz steps, 200..3400 Hz) with the most power in the block.
inline double DominantFrequency(const std::vector<int16_t>& x, std::size_t from,
                                std::size_t count) {
    double best = 0, bestPower = -1;
    for (double f = 200; f <= 3400; f += 10) {
        const double p = TonePower(x, from, count, f);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

inline double Rms(const std::vector<int16_t>& x, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(count));
}

}  // namespace RingovaTest
