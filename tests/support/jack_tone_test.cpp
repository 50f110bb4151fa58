// The JACK tone helpers against each other on a dummy server: what the
// end-to-end call tests rely on to put a tone into a program and to find one
// in what it plays.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "jack_dummy_server.h"
#include "jack_tone_probe.h"
#include "jack_tone_source.h"
#include "tone_analysis.h"

namespace {

using namespace std::chrono_literals;

TEST(JackToneTest, ProbeFindsTheSourcesToneAndLevel) {
    RingovaTest::JackDummyServer server;
    ASSERT_TRUE(server.Start("rgt" + std::to_string(getpid()), 8000, 128));
    RingovaTest::JackToneProbe probe(server.Name(), 2s);
    RingovaTest::JackToneSource source(server.Name(), 1000, 0.25);
    EXPECT_EQ(probe.ConnectFrom("^nobody:"), 0);
    ASSERT_EQ(source.ConnectTo("^ringova-probe:in$"), 1);

    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(probe.frames(), 8000u);
    EXPECT_EQ(probe.DominantFrequency(1s), 1000);
    EXPECT_NEAR(probe.ToneAmplitude(1000, 1s), 0.25, 0.01);
    EXPECT_LT(probe.ToneAmplitude(440, 1s), 0.01);
}

TEST(JackToneTest, ProbeOfAnUnconnectedPortHearsSilence) {
    RingovaTest::JackDummyServer server;
    ASSERT_TRUE(server.Start("rgu" + std::to_string(getpid()), 8000, 128));
    RingovaTest::JackToneProbe probe(server.Name(), 1s);
    RingovaTest::JackToneSource source(server.Name(), 1000, 0.25);
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(probe.frames(), 0u);
    EXPECT_LT(probe.ToneAmplitude(1000, 1s), 1e-6);
}

TEST(JackToneTest, NoServerIsAnError) {
    EXPECT_THROW(RingovaTest::JackToneProbe("ringova-no-server", 1s), std::runtime_error);
}

TEST(ToneAnalysisTest, AmplitudeAndDominantFrequencyOfAMixture) {
    std::vector<int16_t> mixed(8000);
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        const double t = static_cast<double>(i) / 8000;
        mixed[i] = static_cast<int16_t>(16384 * std::sin(2 * std::numbers::pi * 440 * t) +
                                        4096 * std::sin(2 * std::numbers::pi * 1000 * t));
    }
    const auto samples = RingovaTest::ToFullScale(mixed);
    EXPECT_NEAR(RingovaTest::ToneAmplitude(samples, 8000, 440), 0.5, 0.005);
    EXPECT_NEAR(RingovaTest::ToneAmplitude(samples, 8000, 1000), 0.125, 0.005);
    EXPECT_EQ(RingovaTest::DominantFrequency(samples, 8000), 440);
    EXPECT_EQ(RingovaTest::ToneAmplitude({}, 8000, 440), 0);
}

}  // namespace
