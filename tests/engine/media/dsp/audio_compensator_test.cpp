#include "audio_compensator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "echo_path_signals.h"
#include "playback_compensator.h"
#include "sample_ring.h"

namespace CrvMedia {
namespace {

// A waveform with a pitch period of 40 samples (200 Hz at 8000 Hz), like a voiced sound.
std::vector<std::int16_t> Voiced(std::size_t count, double amplitude = 8000.0) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / 40.0;
        samples[i] =
            static_cast<std::int16_t>(amplitude * (std::sin(phase) + 0.5 * std::sin(3.0 * phase)));
    }
    return samples;
}

std::vector<std::int16_t> WhiteNoise(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-30000, 30000);
    std::vector<std::int16_t> samples(count);
    for (auto& s : samples) {
        s = static_cast<std::int16_t>(noise(random));
    }
    return samples;
}

TEST(AudioCompensatorTest, CorrectionFollowsTheDeviceAgainstTheClock) {
    struct Case {
        const char* what;
        double deviceRate;
        int sign;
    };
    const Case cases[] = {
        {"device slower than the clock", 7900.0, 1},
        {"device in step", 8000.0, 0},
        {"device faster than the clock", 8100.0, -1},
    };
    for (const Case& c : cases) {
        AudioCompensator compensator(8000);
        // 128-sample buffers for 2 s of device time.
        for (int k = 0; k < 125; ++k) {
            const double seconds = k * 128 / c.deviceRate;
            compensator.DeviceTick(128, static_cast<std::uint32_t>(std::floor(seconds * 1000.0)));
        }
        const double d = compensator.Correction();
        if (c.sign == 0) {
            EXPECT_LT(std::fabs(d), 16.0) << c.what;
        } else {
            EXPECT_GT(d * c.sign, 60.0) << c.what;
        }
    }
}

TEST(AudioCompensatorTest, FirstTickAfterAResetStartsAgain) {
    AudioCompensator compensator(8000);
    compensator.DeviceTick(128, 1000);
    compensator.DeviceTick(128, 1100);  // 800 samples due, 128 consumed
    EXPECT_GT(compensator.Correction(), 60.0);
    compensator.Reset(16000);
    compensator.DeviceTick(256, 50000);
    EXPECT_EQ(compensator.Correction(), 0.0);
    EXPECT_EQ(compensator.Consumed(), 256.0);
    // The tick clock wraps at 2^32 ms without a jump.
    compensator.Reset(8000);
    compensator.DeviceTick(128, 0xFFFFFFF0U);
    compensator.DeviceTick(128, 0x00000000U);
    EXPECT_NEAR(compensator.Correction(), -0.375 * (128 - 16 * 8), 1e-9);
}

TEST(AudioCompensatorTest, APauseInTheTicksIsNotDrift) {
    // A call on hold: its source is not read for a minute, then resumes at
    // the same pace. Only the pause separates the two runs of ticks.
    AudioCompensator compensator(8000);
    std::uint32_t now = 0;
    for (int k = 0; k < 125; ++k, now += 16) {
        compensator.DeviceTick(128, now);
    }
    now += 60000;
    double worst = 0.0;
    for (int k = 0; k < 125; ++k, now += 16) {
        compensator.DeviceTick(128, now);
        worst = std::max(worst, std::fabs(compensator.Correction()));
    }
    EXPECT_LT(worst, AudioCompensator::kThreshold);
}

TEST(AudioCompensatorTest, ShorteningRemovesWholePitchPeriodsWithinTheBounds) {
    struct Case {
        int correction;
        int removed;
    };
    // q runs from min(D, 96) + 16 down to min(D, 40) + 16; only a whole pitch
    // period (40) inside that range matches. D = 60 allows 56..76: none.
    const Case cases[] = {{75, 80}, {100, 80}, {200, 80}, {60, 0}};
    for (const Case& c : cases) {
        auto buffer = Voiced(128);
        const auto original = buffer;
        AudioCompensator compensator(8000);
        const int r = compensator.Stretch(buffer.data(), 128, std::min(c.correction, 40),
                                          c.correction, c.correction);
        ASSERT_EQ(r, -c.removed) << c.correction;
        if (r == 0) {
            EXPECT_EQ(buffer, original);
            continue;
        }
        // The shortened audio continues the waveform exactly.
        for (int j = 16; j < 128 - c.removed; ++j) {
            ASSERT_EQ(buffer[static_cast<std::size_t>(j)],
                      original[static_cast<std::size_t>(j + c.removed)]);
        }
        // The tail is left for the caller to refill.
        for (int j = 128 - c.removed; j < 128; ++j) {
            ASSERT_EQ(buffer[static_cast<std::size_t>(j)], original[static_cast<std::size_t>(j)]);
        }
    }
}

TEST(AudioCompensatorTest, LengtheningRepeatsAPeriodAndParksTheRestInThePendingRing) {
    auto buffer = Voiced(128);
    const auto longer = Voiced(1024);
    AudioCompensator compensator(8000);
    const int added = compensator.Stretch(buffer.data(), 128, 20, 0, -1);
    ASSERT_GT(added, 0);
    EXPECT_EQ(added % 40, 0);
    ASSERT_EQ(compensator.Pending().Available(), static_cast<std::size_t>(added));
    std::vector<std::int16_t> out(buffer);
    out.resize(128 + static_cast<std::size_t>(added));
    compensator.Pending().Read(out.data() + 128, static_cast<std::size_t>(added));
    // Buffer plus pending samples is the same waveform, longer.
    for (std::size_t j = 0; j < out.size(); ++j) {
        ASSERT_EQ(out[j], longer[j]) << j;
    }
}

TEST(AudioCompensatorTest, NoiseFindsNoMatchAndStaysUnchanged) {
    for (const int direction : {-75, 75}) {
        auto buffer = WhiteNoise(128, 3);
        const auto original = buffer;
        AudioCompensator compensator(8000);
        EXPECT_EQ(compensator.Stretch(buffer.data(), 128, 40, 75, direction), 0);
        EXPECT_EQ(buffer, original);
        EXPECT_EQ(compensator.Pending().Available(), 0U);
    }
}

class RingReader : public PlaybackCompensator::ReceiveRing {
  public:
    explicit RingReader(SampleRing& ring) : ring_(ring) {}
    std::size_t Available() const override { return ring_.Available(); }
    std::size_t Read(std::int16_t* samples, std::size_t count) override {
        return ring_.Read(samples, count);
    }

  private:
    SampleRing& ring_;
};

TEST(PlaybackCompensatorTest, PrimesOnceThenBridgesOnlyShortGaps) {
    struct Case {
        std::size_t inRing;
        std::size_t silent;
    };
    // A request of 128 samples: up to a quarter of it may be missing.
    const Case cases[] = {{128, 0}, {100, 0}, {96, 0}, {95, 33}, {40, 88}, {0, 128}};
    for (const Case& c : cases) {
        SampleRing ring(1024);
        RingReader reader(ring);
        PlaybackCompensator playback(8000, true);
        const auto audio = Voiced(2048);
        std::vector<std::int16_t> buffer(128, 0);

        ring.Write(audio.data(), 127);
        EXPECT_EQ(playback.Read(buffer.data(), 128, 0, reader).delivered, 0U)
            << "delivered before priming";
        ring.Write(audio.data() + 127, 1);
        const auto primed = playback.Read(buffer.data(), 128, 16, reader);
        EXPECT_EQ(primed.delivered, 128U);
        EXPECT_EQ(primed.silent, 0U);

        ring.Write(audio.data() + 128, c.inRing);
        std::fill(buffer.begin(), buffer.end(), std::int16_t{0});
        const auto result = playback.Read(buffer.data(), 128, 32, reader);
        EXPECT_EQ(result.delivered, 128U) << "priming is once for the source's life";
        EXPECT_EQ(result.silent, c.silent) << c.inRing << " samples in the ring";
    }
}

// The receive path of one call for 60 s: the network delivers 160 samples
// every 20 ms of the engine clock into a 1024-sample receive ring, while the
// sound card asks for 128-sample buffers at a clock 0.5 % off.
struct DriftRun {
    std::size_t underruns = 0;
    std::size_t overflows = 0;
    std::size_t minFill = SIZE_MAX;
    std::size_t maxFill = 0;
    std::vector<std::int16_t> played;
};

DriftRun RunReceivePath(const std::vector<std::int16_t>& speech, double deviceSpeed,
                        bool compensate) {
    SampleRing ring(1024);
    RingReader reader(ring);
    PlaybackCompensator playback(8000, compensate);
    DriftRun run;
    std::vector<std::int16_t> buffer(128);
    std::size_t produced = 0;
    std::size_t frames = 0;
    std::size_t callbacks = 0;
    constexpr double kSeconds = 60.0;
    // The device starts once the network has delivered 40 ms.
    constexpr double kDeviceStart = 0.040;
    while (true) {
        const double frameTime = static_cast<double>(frames) * 0.020;
        const double callbackTime =
            kDeviceStart + static_cast<double>(callbacks) * 128.0 / (8000.0 * deviceSpeed);
        if (frameTime > kSeconds && callbackTime > kSeconds) {
            break;
        }
        if (frameTime <= callbackTime) {
            for (std::size_t i = 0; i < 160; ++i) {
                const std::int16_t sample = speech[produced++ % speech.size()];
                if (ring.Write(&sample, 1) == 0) {
                    ++run.overflows;
                }
            }
            ++frames;
            continue;
        }
        std::fill(buffer.begin(), buffer.end(), std::int16_t{0});
        const auto result = playback.Read(
            buffer.data(), 128, static_cast<std::uint32_t>(callbackTime * 1000.0), reader);
        if (playback.Primed() && result.silent > 0) {
            ++run.underruns;
        }
        run.played.insert(run.played.end(), buffer.begin(),
                          buffer.begin() + static_cast<long>(result.delivered));
        run.minFill = std::min(run.minFill, ring.Available());
        run.maxFill = std::max(run.maxFill, ring.Available());
        ++callbacks;
    }
    return run;
}

TEST(PlaybackCompensatorTest, ADriftingDeviceNeitherStarvesNorFloodsTheReceiveRing) {
    const auto speech = Testing::SynthesiseSpeech(Testing::FarEndText(), "en-us");
    ASSERT_GT(speech.size(), 8000U * 10) << "espeak-ng or sox failed";
    for (const double speed : {1.005, 0.995}) {
        const DriftRun on = RunReceivePath(speech, speed, true);
        std::printf(
            "device at %.3f x the clock, compensated: %zu underruns, %zu overflowed samples, ring "
            "%zu..%zu\n",
            speed, on.underruns, on.overflows, on.minFill, on.maxFill);
        EXPECT_EQ(on.underruns, 0U) << speed;
        EXPECT_EQ(on.overflows, 0U) << speed;
        // Without the compensator the same drift empties or floods the ring.
        const DriftRun off = RunReceivePath(speech, speed, false);
        std::printf(
            "device at %.3f x the clock, uncompensated: %zu underruns, %zu overflowed samples\n",
            speed, off.underruns, off.overflows);
        EXPECT_GT(off.underruns + off.overflows, 0U) << speed;
    }
}

// With a strictly periodic signal every stretch adds or removes whole
// periods, so whatever order the pieces come out in must still be the same
// periodic waveform: a sample out of place shows at once.
TEST(PlaybackCompensatorTest, StretchedPlaybackKeepsTheWaveformContinuous) {
    const auto voiced = Voiced(40 * 200);
    for (const double speed : {1.005, 0.995}) {
        const DriftRun run = RunReceivePath(voiced, speed, true);
        EXPECT_EQ(run.underruns + run.overflows, 0U) << speed;
        ASSERT_GT(run.played.size(), 8000U * 59) << speed;
        std::size_t broken = 0;
        for (std::size_t i = 40; i < run.played.size(); ++i) {
            broken += run.played[i] != run.played[i - 40] ? 1 : 0;
        }
        EXPECT_EQ(broken, 0U) << speed;
    }
}

TEST(AudioCompensatorTest, MicrophoneDeliveryFollowsTheClock) {
    const auto speech = Testing::SynthesiseSpeech(Testing::NearEndText(), "en-gb");
    ASSERT_GT(speech.size(), 8000U * 5) << "espeak-ng or sox failed";
    for (const double speed : {1.005, 0.995}) {
        AudioCompensator compensator(8000);
        std::vector<std::int16_t> buffer(256);
        std::size_t captured = 0;
        std::size_t delivered = 0;
        double seconds = 0.0;
        for (std::size_t k = 0; seconds < 60.0; ++k) {
            seconds = static_cast<double>(k) * 128.0 / (8000.0 * speed);
            for (std::size_t i = 0; i < 128; ++i) {
                buffer[i] = speech[captured++ % speech.size()];
            }
            delivered += compensator.CompensateCapture(
                buffer.data(), 128, buffer.size(), static_cast<std::uint32_t>(seconds * 1000.0));
        }
        const double due = seconds * 8000.0;
        std::printf(
            "microphone at %.3f x the clock: captured %zu, delivered %zu, clock asks %.0f\n", speed,
            captured, delivered, due);
        EXPECT_LT(std::fabs(static_cast<double>(delivered) - due), 300.0) << speed;
        EXPECT_GT(std::fabs(static_cast<double>(captured) - due), 2000.0) << speed;
    }
}

}  // namespace
}  // namespace CrvMedia
