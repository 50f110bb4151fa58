#include "echo_canceller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "echo_cancellation_stage.h"
#include "echo_path_signals.h"

namespace CrvMedia {
namespace {

using Testing::EchoPath;
using Testing::EnergyRatioDb;

constexpr std::size_t kRate = 8000;

// Far-end speech, looped to 40 s so that the last part runs on a converged filter.
class EchoCancellerSpeechTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const auto speech = Testing::SynthesiseSpeech(Testing::FarEndText(), "en-us");
        farEnd_ = new std::vector<std::int16_t>();
        while (!speech.empty() && farEnd_->size() < 40 * kRate) {
            farEnd_->insert(farEnd_->end(), speech.begin(), speech.end());
        }
        farEnd_->resize(std::min<std::size_t>(farEnd_->size(), 40 * kRate));
    }
    static void TearDownTestSuite() {
        delete farEnd_;
        farEnd_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(farEnd_->size(), 40 * kRate) << "espeak-ng or sox failed"; }

    // Misalignment of the taps against the true path, in dB (0 dB = all taps zero).
    static double MisalignmentDb(const EchoCanceller& canceller, const std::vector<double>& path) {
        double error = 0.0;
        double norm = 0.0;
        const auto taps = canceller.Coefficients();
        for (std::size_t k = 0; k < taps.size(); ++k) {
            const double truth = k < path.size() ? path[k] : 0.0;
            error += (taps[k] - truth) * (taps[k] - truth);
            norm += truth * truth;
        }
        return 10.0 * std::log10(error / norm);
    }

    static std::vector<std::int16_t>* farEnd_;
};

std::vector<std::int16_t>* EchoCancellerSpeechTest::farEnd_ = nullptr;

TEST_F(EchoCancellerSpeechTest, ConvergesOnSpeechThroughAnEchoPath) {
    const EchoPath path = Testing::MakeEchoPath(*farEnd_, {}, 5.0, 1);
    EchoCanceller canceller;
    std::vector<std::int16_t> out(path.microphone.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = canceller.Process(path.microphone[i], (*farEnd_)[i]);
    }
    const double firstSecond = EnergyRatioDb(path.microphone, out, 0, kRate);
    const double erle = EnergyRatioDb(path.microphone, out, 30 * kRate, 40 * kRate);
    const double misalignment = MisalignmentDb(canceller, path.impulseResponse);
    std::printf("ERLE first second %.1f dB, last 10 s %.1f dB, tap misalignment %.1f dB\n",
                firstSecond, erle, misalignment);
    RecordProperty("erle_db", std::to_string(erle));
    EXPECT_GT(erle, 15.0);
    EXPECT_LT(misalignment, -6.0);
}

// The device callback's view: the loudspeaker plays 128-sample buffers, the
// microphone hears them one device latency later, and the reference ring has
// to line the two up again.
TEST_F(EchoCancellerSpeechTest, StageCancelsThroughTheReferenceRing) {
    constexpr std::size_t kBuffer = 128;
    constexpr double kLatency = 0.032;  // mean of input and output: 256 samples
    const std::size_t acousticDelay = static_cast<std::size_t>(kLatency * kRate);
    std::vector<std::int16_t> delayedFar(acousticDelay, 0);
    delayedFar.insert(delayedFar.end(), farEnd_->begin(),
                      farEnd_->end() - static_cast<long>(acousticDelay));
    const EchoPath path = Testing::MakeEchoPath(delayedFar, {}, 5.0, 2);

    EchoCancellationStage stage(kBuffer);
    stage.Configure(kLatency, kLatency, kRate);
    stage.SetEnabled(true);
    std::vector<std::int16_t> out(path.microphone);
    std::size_t processed = 0;
    for (std::size_t pos = 0; pos + kBuffer <= out.size(); pos += kBuffer) {
        processed += stage.ProcessCapture(out.data() + pos, kBuffer) ? 1 : 0;
        ASSERT_TRUE(stage.AppendPlayed(farEnd_->data() + pos, kBuffer)) << pos;
    }
    EXPECT_EQ(processed, out.size() / kBuffer - acousticDelay / kBuffer);
    const double erle = EnergyRatioDb(path.microphone, out, 30 * kRate, 40 * kRate);
    std::printf("ERLE through the reference ring, last 10 s: %.1f dB\n", erle);
    EXPECT_GT(erle, 15.0);
}

// Near-end speech over a converged filter must not undo the convergence.
TEST_F(EchoCancellerSpeechTest, DoubleTalkDoesNotDisturbAConvergedFilter) {
    const auto nearSpeech = Testing::SynthesiseSpeech(Testing::NearEndText(), "en-gb");
    ASSERT_GT(nearSpeech.size(), 5 * kRate);
    // Near-end talk from 30 s on, about as loud as the far end.
    std::vector<std::int16_t> nearEnd(30 * kRate, 0);
    nearEnd.insert(nearEnd.end(), nearSpeech.begin(), nearSpeech.end());
    const EchoPath path = Testing::MakeEchoPath(*farEnd_, nearEnd, 5.0, 3);

    EchoCanceller canceller;
    for (std::size_t i = 0; i < 30 * kRate; ++i) {
        canceller.Process(path.microphone[i], (*farEnd_)[i]);
    }
    const double before = MisalignmentDb(canceller, path.impulseResponse);
    std::size_t held = 0;
    for (std::size_t i = 30 * kRate; i < 40 * kRate; ++i) {
        canceller.Process(path.microphone[i], (*farEnd_)[i]);
        held += canceller.Hangover() > 0 ? 1 : 0;
    }
    const double after = MisalignmentDb(canceller, path.impulseResponse);
    std::printf(
        "misalignment %.1f dB before and %.1f dB after double talk; adaptation held %.0f %% of "
        "it\n",
        before, after, 100.0 * static_cast<double>(held) / (10.0 * kRate));
    EXPECT_LT(after, before + 3.0);
    EXPECT_GT(held, kRate);
}

struct Signals {
    std::vector<std::int16_t> far;
    std::vector<std::int16_t> mic;
};

// Far end of white noise (long-term level well above 800) with an echo 10 dB
// down, so that the filter adapts whenever it is allowed to.
Signals NoiseThroughAnEcho(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-3000, 3000);
    Signals s{std::vector<std::int16_t>(count), std::vector<std::int16_t>(count, 0)};
    for (std::size_t i = 0; i < count; ++i) {
        s.far[i] = static_cast<std::int16_t>(noise(random));
        if (i >= 10) {
            s.mic[i] = static_cast<std::int16_t>(s.far[i - 10] * 3 / 10);
        }
    }
    return s;
}

bool SameTaps(const EchoCanceller& a, const std::vector<float>& b) {
    return std::equal(a.Coefficients().begin(), a.Coefficients().end(), b.begin());
}

TEST(EchoCancellerTest, DoubleTalkHoldsAdaptationForTheHangover) {
    Signals s = NoiseThroughAnEcho(8000, 7);
    constexpr std::size_t kSpike = 4000;
    // A near-end click louder than any far-end block maximum.
    s.mic[kSpike] = 32000;
    EchoCanceller canceller;
    for (std::size_t i = 0; i < kSpike; ++i) {
        canceller.Process(s.mic[i], s.far[i]);
    }
    ASSERT_EQ(canceller.Hangover(), 0);
    const std::vector<float> frozen(canceller.Coefficients().begin(),
                                    canceller.Coefficients().end());
    ASSERT_NE(frozen, std::vector<float>(frozen.size(), 0.0F)) << "the filter never adapted";

    canceller.Process(s.mic[kSpike], s.far[kSpike]);
    EXPECT_EQ(canceller.Hangover(), EchoCanceller::kHangoverSamples);
    for (std::size_t i = kSpike + 1; i <= kSpike + EchoCanceller::kHangoverSamples; ++i) {
        canceller.Process(s.mic[i], s.far[i]);
        ASSERT_TRUE(SameTaps(canceller, frozen))
            << "adapted " << i - kSpike << " samples after double talk";
    }
    EXPECT_EQ(canceller.Hangover(), 0);
    canceller.Process(s.mic[kSpike + 601], s.far[kSpike + 601]);
    EXPECT_FALSE(SameTaps(canceller, frozen)) << "adaptation did not resume after the hangover";
}

TEST(EchoCancellerTest, AFurtherDetectionAfterTheHangoverRestartsIt) {
    Signals s = NoiseThroughAnEcho(8000, 8);
    // Loud near-end talk from 4000 on: every time the hangover runs out the
    // detector fires again, so the taps stay frozen for the whole stretch.
    for (std::size_t i = 4000; i < 6000; ++i) {
        s.mic[i] = static_cast<std::int16_t>(i % 16 < 8 ? 12000 : -12000);
    }
    EchoCanceller canceller;
    for (std::size_t i = 0; i < 4000; ++i) {
        canceller.Process(s.mic[i], s.far[i]);
    }
    canceller.Process(s.mic[4000], s.far[4000]);
    const std::vector<float> frozen(canceller.Coefficients().begin(),
                                    canceller.Coefficients().end());
    for (std::size_t i = 4001; i < 6000; ++i) {
        canceller.Process(s.mic[i], s.far[i]);
    }
    EXPECT_TRUE(SameTaps(canceller, frozen));
    EXPECT_GT(canceller.Hangover(), 0);
}

TEST(EchoCancellerTest, FreshCancellerPassesTheMicrophoneOrSilencesAResidualBelowTheFloor) {
    struct Case {
        const char* what;
        std::int16_t far;
        std::int16_t mic;
        bool silenced;
    };
    // With silence at the far end its long-term level settles near 32, so a
    // microphone level under 2 counts as residual echo.
    const Case cases[] = {
        {"quiet far end, microphone at 1", 0, 1, true},
        {"quiet far end, microphone at 3", 0, 3, false},
        {"quiet far end, speech", 0, 4000, false},
        {"full-scale negative microphone", 0, -32768, false},
        {"far end at 150, microphone at 30", 150, 30, true},
        {"far end at 150, microphone at 60", 150, 60, false},
    };
    for (const Case& c : cases) {
        EchoCanceller canceller;
        std::int16_t out = 0;
        for (int i = 0; i < 4000; ++i) {
            const std::int16_t mic =
                i % 2 == 0 ? c.mic : static_cast<std::int16_t>(c.mic == -32768 ? 32767 : -c.mic);
            const std::int16_t far = i % 2 == 0 ? c.far : static_cast<std::int16_t>(-c.far);
            out = canceller.Process(mic, far);
            if (i > 2000 && !c.silenced) {
                ASSERT_EQ(out, mic) << c.what;
            }
        }
        EXPECT_EQ(out == 0, c.silenced) << c.what;
        // A far-end long-term level of 800 or less never moves a tap.
        EXPECT_TRUE(SameTaps(canceller, std::vector<float>(EchoCanceller::kTaps, 0.0F))) << c.what;
    }
}

TEST(EchoCancellationStageTest, SwitchingOnZeroesAndSwitchingOffFreezes) {
    Signals s = NoiseThroughAnEcho(4096, 9);
    EchoCancellationStage stage(128);
    stage.Configure(0.0, 0.0, 8000);
    std::vector<std::int16_t> mic(s.mic);
    EXPECT_FALSE(stage.AppendPlayed(s.far.data(), 128)) << "appended while off";
    EXPECT_FALSE(stage.ProcessCapture(mic.data(), 128));
    EXPECT_TRUE(std::equal(mic.begin(), mic.begin() + 128, s.mic.begin()));

    stage.SetEnabled(true);
    for (std::size_t pos = 0; pos < 4096; pos += 128) {
        stage.ProcessCapture(mic.data() + pos, 128);
        stage.AppendPlayed(s.far.data() + pos, 128);
    }
    const std::vector<float> adapted(stage.Canceller().Coefficients().begin(),
                                     stage.Canceller().Coefficients().end());
    ASSERT_NE(adapted, std::vector<float>(EchoCanceller::kTaps, 0.0F));
    stage.SetEnabled(false);
    EXPECT_TRUE(SameTaps(stage.Canceller(), adapted));
    stage.SetEnabled(true);
    EXPECT_TRUE(SameTaps(stage.Canceller(), std::vector<float>(EchoCanceller::kTaps, 0.0F)));
}

}  // namespace
}  // namespace CrvMedia
