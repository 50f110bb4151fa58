// The sound exports through the library, on a JACK dummy server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "jack_dummy_server.h"
#include "ringova_engine.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct LevelReport {
    Clock::time_point at;
    int32_t callId;
    double input;
    double output;
};
std::vector<LevelReport> gLevels;

void OnLevels(int32_t callId, double input, double output) {
    gLevels.push_back({Clock::now(), callId, input, output});
}

class AudioExports : public ::testing::Test {
  protected:
    void SetUp() override {
        gLevels.clear();
        ASSERT_TRUE(server_.Start("rga" + std::to_string(getpid()), 8000, 128));
        InitializeToDefaultHandler();
        SetCallAudioLevelsCbk(OnLevels);
        ASSERT_EQ(RingovaTest::WithoutLeakChecks(
                      [] { return InitCallManager(GetCurrentApplicationHandler(), 5060, 4569); }),
                  0);
    }
    void TearDown() override {
        DestroyCallManager();
        SetCallAudioLevelsCbk(nullptr);
        server_.Stop();
    }
    // The client's 50 ms poll timer, run for a while.
    static void Poll(std::chrono::milliseconds duration) {
        const auto end = Clock::now() + duration;
        while (Clock::now() < end) {
            PollEvents();
            std::this_thread::sleep_for(10ms);
        }
    }

    RingovaTest::JackDummyServer server_;
};

TEST_F(AudioExports, DevicesAreTheJackSystemDeviceThenTheNullDevice) {
    EXPECT_EQ(GetNumberOfAudioDevices(), 2) << "JACK's system device, then the null device";
    EXPECT_EQ(GetDefaultInputDevice(), 0);
    EXPECT_EQ(GetDefaultOutputDevice(), 0);
    EXPECT_EQ(GetCurrentInputDevice(), 0);
    EXPECT_EQ(GetCurrentOutputDevice(), 0);
    EXPECT_EQ(GetCurrentRingDevice(), 0);
    const RingovaAudioDeviceInfo* info = GetAudioDeviceInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "system");
    EXPECT_EQ(GetAudioDeviceType(info), 2);
    EXPECT_EQ(GetAudioDeviceInfo(2), nullptr);
    EXPECT_EQ(SetCurrentRingDevice(2), -2);
    EXPECT_EQ(SetCurrentOutputDevice(0), 0);
    EXPECT_EQ(UseAudioCompensator(0), 0);
    EXPECT_EQ(CVL_MuteOutput(7, 0), 0);
    // No sound card, no mixer: the documented answers.
    EXPECT_EQ(GetAudioInputLevel(), -1.0);
    EXPECT_EQ(GetAudioOutputLevel(), -1.0);
    EXPECT_EQ(GetMicBoost(), -1);
    EXPECT_EQ(SetMicBoost(1), -2);
    EXPECT_EQ(SetAudioInputLevel(0.7), -2);
    EXPECT_EQ(SetAudioOutputLevel(0.7), -2);
    EXPECT_EQ(GetAudioDeltaLevel(), 0.05);
    EXPECT_EQ(SetAudioDeltaLevel(0.1), 0);
    EXPECT_EQ(GetAudioDeltaLevel(), 0.1);
    for (const double meaningless : {-1e308, -0.5, std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(SetAudioDeltaLevel(meaningless), -1) << meaningless;
    }
    EXPECT_EQ(GetAudioDeltaLevel(), 0.1) << "a refused threshold changes nothing";
}

TEST_F(AudioExports, ASoundPlaysWithLevelEventsEvery120MsAndSilenceWhenItEnds) {
    const std::vector<int16_t> tone(4000, 16000);  // 500 ms
    const int32_t id = AddSound(tone.data(), 8000, 2, 8000, 0, 0);
    ASSERT_GE(id, 0);
    ASSERT_EQ(StartSound(id, 0), 0);
    Poll(1000ms);
    ASSERT_GE(gLevels.size(), 4U);
    for (const LevelReport& report : gLevels) EXPECT_EQ(report.callId, -1);
    std::vector<double> gaps;
    for (size_t i = 1; i + 1 < gLevels.size(); ++i) {
        gaps.push_back(
            std::chrono::duration<double, std::milli>(gLevels[i].at - gLevels[i - 1].at).count());
    }
    double mean = 0;
    for (const double gap : gaps) mean += gap / static_cast<double>(gaps.size());
    EXPECT_GT(mean, 100.0);
    EXPECT_LT(mean, 170.0) << "reports every 120 ms, rounded up to whole buffers";
    double loudest = -99.0;
    for (const LevelReport& report : gLevels) loudest = std::max(loudest, report.output);
    EXPECT_NEAR(loudest, -6.2, 1.0) << "the meter settles at the tone's peak, 16000 of 32767";
    EXPECT_EQ(gLevels.back().output, -99.0) << "the stopped output reports silence";
    EXPECT_EQ(gLevels.back().input, -99.0);
    EXPECT_EQ(StopSound(id, 0), -2) << "it ended and left the table by itself";
    EXPECT_EQ(RemoveSound(id), 0);
}

TEST_F(AudioExports, SoundsStartStopAndRemoveByIdAndSelector) {
    const std::vector<int16_t> tone(800, 3000);
    EXPECT_EQ(AddSound(nullptr, 1600, 2, 8000, 0, 0), -1);
    EXPECT_EQ(AddSound(tone.data(), 0, 2, 8000, 0, 0), -1);
    EXPECT_EQ(AddSound(tone.data(), 1600, 1, 8000, 0, 0), -1) << "8-bit samples";
    const int32_t looping = AddSound(tone.data(), 1600, 2, 8000, 1, 100);
    const int32_t other = AddSound(tone.data(), 1600, 2, 8000, 1, 0);
    ASSERT_GE(looping, 0);
    EXPECT_GT(other, looping) << "ids are never reused";
    EXPECT_EQ(StartSound(looping, 3), -2);
    EXPECT_EQ(StartSound(other + 100, 0), -1);
    ASSERT_EQ(StartSound(looping, 0), 0);
    ASSERT_EQ(StartSound(looping, 1), 0);
    ASSERT_EQ(StartSound(other, 0), 0) << "two sounds mixed on one table";
    Poll(300ms);
    EXPECT_EQ(StopSound(other, 1), -2) << "not on the ring table";
    EXPECT_EQ(StopSound(other, 0), 0);
    EXPECT_EQ(RemoveSound(looping), 0) << "stops it on both tables";
    EXPECT_EQ(RemoveSound(looping), -2);
    EXPECT_EQ(StartSound(looping, 0), -1);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(StartSound(other, 0), 0);
    EXPECT_EQ(StartSound(other, 0), -2) << "the 17th entry of a table";
    EXPECT_EQ(StopSound(other, 0), 0);
}

TEST(AudioExportsNoDevice, WithoutASoundDeviceTheEngineStartsOnTheNullDevice) {
    RingovaTest::JackDummyServer::UseNoServer();
    ASSERT_EQ(RingovaTest::WithoutLeakChecks(
                  [] { return InitCallManager(GetCurrentApplicationHandler(), 5060, 4569); }),
              0);
    EXPECT_EQ(GetNumberOfAudioDevices(), 1);
    const RingovaAudioDeviceInfo* info = GetAudioDeviceInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "Null device");
    EXPECT_EQ(GetAudioDeviceType(info), 2);
    EXPECT_EQ(GetCurrentInputDevice(), 0);
    EXPECT_EQ(GetCurrentOutputDevice(), 0);
    EXPECT_EQ(DestroyCallManager(), 0);
    EXPECT_EQ(GetNumberOfAudioDevices(), 255);
}

}  // namespace
