#include "device_rate_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "tone_analysis.h"

namespace CrvMedia {
namespace {

constexpr uint32_t kBuffer = 128;  // device frames per callback
constexpr double kToneHz = 1000;
constexpr double kAmplitude = 0.5;

struct RatePair {
    uint32_t mix;
    uint32_t device;
};

class DeviceRateConverterTest : public ::testing::TestWithParam<RatePair> {
  protected:
    // One second of a sine at `rate`, from sample `from` on.
    static std::vector<int16_t> Sine(uint32_t rate, uint64_t from, uint32_t count) {
        std::vector<int16_t> samples(count);
        for (uint32_t i = 0; i < count; ++i) {
            samples[i] = static_cast<int16_t>(std::lround(
                kAmplitude * 32767 *
                std::sin(2 * std::numbers::pi * kToneHz * static_cast<double>(from + i) / rate)));
        }
        return samples;
    }

    // The frequency (0.1 Hz steps near the tone) and level in dB of the
    // tone relative to the one fed in, over the last second of `samples`.
    static void ExpectTone(const std::vector<int16_t>& samples, uint32_t rate) {
        ASSERT_GE(samples.size(), rate);
        const std::vector<float> scaled =
            RingovaTest::ToFullScale(std::span(samples.end() - rate, samples.end()));
        EXPECT_NEAR(RingovaTest::DominantFrequency(scaled, rate, kToneHz - 5, kToneHz + 5, 0.1),
                    kToneHz, 0.2);
        const double levelDb =
            20 * std::log10(RingovaTest::ToneAmplitude(scaled, rate, kToneHz) / kAmplitude);
        EXPECT_NEAR(levelDb, 0, 0.2);
    }
};

TEST_P(DeviceRateConverterTest, PlaybackKeepsTheToneAndTheExactRate) {
    const auto [mix, device] = GetParam();
    DeviceRateConverter converter(mix, device, 4096);
    std::vector<int16_t> played;
    uint64_t mixPosition = 0;
    // Two seconds of buffers: the total of mix frames follows the ratio
    // exactly, so neither side drifts against the other.
    const uint32_t buffers = 2 * device / kBuffer;
    for (uint32_t b = 0; b < buffers; ++b) {
        const uint32_t frames = converter.MixFrames(DeviceRateConverter::kPlayback, kBuffer);
        const std::vector<int16_t> tone = Sine(mix, mixPosition, frames);
        mixPosition += frames;
        std::vector<int16_t> out(kBuffer);
        converter.Play(tone.data(), frames, out.data(), kBuffer);
        played.insert(played.end(), out.begin(), out.end());
    }
    EXPECT_NEAR(static_cast<double>(mixPosition), uint64_t{buffers} * kBuffer * mix / device,
                converter.BlockFrames());
    ExpectTone(played, device);
}

TEST_P(DeviceRateConverterTest, CaptureKeepsTheToneAndTheExactRate) {
    const auto [mix, device] = GetParam();
    DeviceRateConverter converter(mix, device, 4096);
    std::vector<int16_t> captured;
    const uint32_t buffers = 2 * device / kBuffer;
    for (uint32_t b = 0; b < buffers; ++b) {
        const std::vector<int16_t> tone = Sine(device, uint64_t{b} * kBuffer, kBuffer);
        const uint32_t frames = converter.MixFrames(DeviceRateConverter::kCapture, kBuffer);
        ASSERT_LE(frames, converter.MaxMixFrames());
        ASSERT_EQ(frames % converter.BlockFrames(), 0U) << "whole milliseconds";
        std::vector<int16_t> out(frames);
        converter.Capture(tone.data(), kBuffer, out.data(), frames);
        captured.insert(captured.end(), out.begin(), out.end());
    }
    EXPECT_NEAR(static_cast<double>(captured.size()), uint64_t{buffers} * kBuffer * mix / device,
                converter.BlockFrames());
    ExpectTone(captured, mix);
}

INSTANTIATE_TEST_SUITE_P(Rates, DeviceRateConverterTest,
                         ::testing::Values(RatePair{8000, 48000}, RatePair{8000, 44100},
                                           RatePair{16000, 44100}, RatePair{8000, 22050}),
                         [](const auto& test) {
                             return std::to_string(test.param.mix) + "To" +
                                    std::to_string(test.param.device);
                         });

}  // namespace
}  // namespace CrvMedia
