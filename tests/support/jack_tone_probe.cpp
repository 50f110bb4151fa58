#include "jack_tone_probe.h"

#include <algorithm>

#include "tone_analysis.h"

namespace RingovaTest {

JackToneProbe::JackToneProbe(const std::string& server, std::chrono::milliseconds keep,
                             const std::string& name)
    : client_(server, name, JackClient::Direction::Input) {
    const auto kept =
        static_cast<std::size_t>(client_.rate() * static_cast<double>(keep.count()) / 1000);
    ring_.resize(std::max<std::size_t>(kept, 1));
    client_.Activate([this](float* buffer, jack_nframes_t frames) { Store(buffer, frames); });
}

void JackToneProbe::Store(const float* buffer, std::size_t frames) {
    // A test helper: the lock is held for a copy of one period, which the
    // readers never hold up for long.
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < frames; ++i) ring_[(written_ + i) % ring_.size()] = buffer[i];
    written_ += frames;
}

std::vector<float> JackToneProbe::Recent(std::chrono::milliseconds span) const {
    std::lock_guard lock(mutex_);
    const auto wanted =
        static_cast<std::uint64_t>(client_.rate() * static_cast<double>(span.count()) / 1000);
    const std::uint64_t count =
        std::min({wanted, written_, static_cast<std::uint64_t>(ring_.size())});
    std::vector<float> recent(count);
    for (std::uint64_t i = 0; i < count; ++i)
        recent[i] = ring_[(written_ - count + i) % ring_.size()];
    return recent;
}

double JackToneProbe::ToneAmplitude(double frequency, std::chrono::milliseconds span) const {
    return RingovaTest::ToneAmplitude(Recent(span), client_.rate(), frequency);
}

double JackToneProbe::DominantFrequency(std::chrono::milliseconds span) const {
    return RingovaTest::DominantFrequency(Recent(span), client_.rate());
}

std::uint64_t JackToneProbe::frames() const {
    std::lock_guard lock(mutex_);
    return written_;
}

}  // namespace RingovaTest
