#include "sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "corvane_voip_library.h"

namespace {

// 0.4 of full scale: two of them together stay below clipping.
constexpr double kToneAmplitude = 13106.8;

struct DtmfPair {
    double low, high;
};
// "0".."9", "*", "#", "A".."D".
constexpr DtmfPair kDtmf[16] = {{941, 1336}, {697, 1209}, {697, 1336}, {697, 1477},
                                {770, 1209}, {770, 1336}, {770, 1477}, {852, 1209},
                                {852, 1336}, {852, 1477}, {941, 1209}, {941, 1477},
                                {697, 1633}, {770, 1633}, {852, 1633}, {941, 1633}};

}  // namespace

TSound TSound::Tone(int type, double seconds, int rate) {
    // The formula takes twice the audible frequencies over pi, not 2 pi.
    static constexpr double kDoubled[3][2] = {{880, 960}, {440, 480}, {880, 880}};
    const double* f = kDoubled[std::clamp(type, 0, 2)];
    std::vector<int16_t> samples(static_cast<size_t>(std::lround(rate * seconds)));
    for (size_t n = 0; n < samples.size(); ++n) {
        const double x = std::numbers::pi * static_cast<double>(n) / rate;
        samples[n] = static_cast<int16_t>(std::lround(kToneAmplitude * std::sin(x * f[0])) +
                                          std::lround(kToneAmplitude * std::sin(x * f[1])));
    }
    return TSound(std::move(samples), rate);
}

TSound TSound::KeyTone(int digit, double seconds, int rate) {
    const DtmfPair pair = kDtmf[std::clamp(digit, 0, 15)];
    std::vector<int16_t> samples(static_cast<size_t>(std::lround(rate * seconds)));
    for (size_t n = 0; n < samples.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        const double v = std::clamp(0.198 * std::sin(2 * std::numbers::pi * pair.low * t) +
                                        0.25 * std::sin(2 * std::numbers::pi * pair.high * t),
                                    -1.0, 1.0);
        samples[n] = static_cast<int16_t>(std::lround(v * 32767));
    }
    return TSound(std::move(samples), rate);
}

TSound::TSound(TSound&& other) noexcept
    : samples_(std::move(other.samples_)),
      rate_(other.rate_),
      engine_(other.engine_),
      engineId_(other.engineId_),
      selector_(other.selector_) {
    other.engineId_ = -1;
}

TSound::~TSound() {
    if (engineId_ == -1) return;
    engine_->StopSound(engineId_, selector_);
    engine_->RemoveSound(engineId_);
}

void TSound::Register(const TCorvaneVoipLibrary& engine) {
    if (engineId_ != -1) return;
    engine_ = &engine;
    engineId_ =
        engine.AddSound(samples_.data(), static_cast<int32_t>(samples_.size() * 2), 2, rate_, 0, 0);
}

void TSound::Play(int selector) {
    if (engineId_ == -1) return;
    selector_ = selector;
    engine_->StartSound(engineId_, selector);
}

void TSound::Stop() {
    if (engineId_ != -1) engine_->StopSound(engineId_, selector_);
}
