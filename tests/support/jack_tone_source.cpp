#include "jack_tone_source.h"

#include <cmath>
#include <numbers>

namespace RingovaTest {

JackToneSource::JackToneSource(const std::string& server, double frequency, double amplitude,
                               const std::string& name)
    : amplitude_(amplitude), client_(server, name, JackClient::Direction::Output) {
    step_ = 2 * std::numbers::pi * frequency / client_.rate();
    client_.Activate([this](float* buffer, jack_nframes_t frames) {
        for (jack_nframes_t i = 0; i < frames; ++i) {
            buffer[i] = static_cast<float>(amplitude_ * std::sin(phase_));
            phase_ = std::fmod(phase_ + step_, 2 * std::numbers::pi);
        }
    });
}

}  // namespace RingovaTest
