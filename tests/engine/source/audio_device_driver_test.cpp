// The device driver on a real clock: PortAudio on a JACK dummy server.

#include "audio_device_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_log.h"
#include "jack_dummy_server.h"
#include "media/sound_media_stream_source.h"
#include "tone_analysis.h"

namespace CrvMedia {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<int16_t> Constant(int samples, int16_t value) {
    return std::vector<int16_t>(static_cast<size_t>(samples), value);
}

// Waits until the condition holds or the time is up.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return condition();
}

// Collects what the device delivers to the microphone table.
class CaptureSource final : public MediaStreamSource {
  public:
    explicit CaptureSource(uint16_t rate = 8000) : MediaStreamSource(rate, kConsumer) {}
    Result Write(const uint8_t*, int32_t length) override {
        samples.fetch_add(length / 2);
        return Result::Ok;
    }
    std::atomic<int64_t> samples = 0;
};

// Keeps the values the device delivers to the microphone table.
class RecordingSource final : public MediaStreamSource {
  public:
    static constexpr size_t kCapacity = 64000;
    RecordingSource() : MediaStreamSource(8000, kConsumer), samples_(kCapacity) {}
    Result Write(const uint8_t* buffer, int32_t length) override {
        const size_t at = count_.load();
        const size_t n = std::min(static_cast<size_t>(length / 2), kCapacity - at);
        std::memcpy(samples_.data() + at, buffer, n * 2);
        count_.store(at + n);
        return Result::Ok;
    }
    std::vector<int16_t> Samples() const {
        return std::vector<int16_t>(samples_.begin(),
                                    samples_.begin() + static_cast<long>(count_.load()));
    }
    // The longest run of values in low..high among the samples so far.
    size_t LongestRunWithin(int16_t low, int16_t high) const {
        size_t longest = 0;
        size_t run = 0;
        for (size_t i = 0; i < count_.load(); ++i) {
            run = samples_[i] >= low && samples_[i] <= high ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    }

  private:
    std::vector<int16_t> samples_;
    std::atomic<size_t> count_ = 0;
};

std::string Command(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe) != nullptr) output += line;
        pclose(pipe);
    }
    return output;
}

// Loops the engine's JACK output port back into its input port, so the
// microphone table hears what the device played.
::testing::AssertionResult LoopOutputIntoInput() {
    std::string out;
    std::string in;
    std::istringstream ports(Command("jack_lsp 2>/dev/null"));
    for (std::string port; std::getline(ports, port);) {
        if (port.rfind("system:", 0) == 0) continue;
        if (port.find("out") != std::string::npos) out = port;
        if (port.find("in") != std::string::npos) in = port;
    }
    if (out.empty() || in.empty()) return ::testing::AssertionFailure() << Command("jack_lsp 2>&1");
    if (std::system(("jack_connect '" + out + "' '" + in + "'").c_str()) != 0) {
        return ::testing::AssertionFailure() << "jack_connect failed";
    }
    return ::testing::AssertionSuccess();
}

class AudioDeviceDriverTest : public ::testing::Test {
  protected:
    // JACK opens streams only at its server's rate: at any other the driver
    // opens them there and converts.
    void StartServer(int rate) {
        const std::string name = "rgd" + std::to_string(getpid()) + "-" + std::to_string(rate);
        ASSERT_TRUE(server_.Start(name, rate, 128)) << "see /tmp/jack-dummy-" << name << ".log";
        ASSERT_EQ(RingovaTest::WithoutLeakChecks([&] { return driver_.start(8000); }), Result::Ok);
        ASSERT_EQ(driver_.openStreams(), Result::Ok);
        EXPECT_EQ(driver_.StreamRate(), static_cast<uint32_t>(rate));
    }
    void TearDown() override {
        driver_.terminate();
        server_.Stop();
    }

    RingovaTest::JackDummyServer server_;
    AudioDeviceDriver driver_;
};

TEST_F(AudioDeviceDriverTest, DevicesOfTheDefaultHostAndTheFirstConfiguration) {
    StartServer(8000);
    ASSERT_EQ(driver_.DeviceCount(), 2) << "JACK's system device, then the null device";
    EXPECT_EQ(driver_.defaultInputDevice(), 0);
    EXPECT_EQ(driver_.defaultOutputDevice(), 0);
    EXPECT_EQ(driver_.InputDevice(), 0);
    EXPECT_EQ(driver_.RingDevice(), 0);
    const RingovaAudioDeviceInfo* info = driver_.DeviceInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "system");
    EXPECT_EQ(info->defaultSampleRate, 8000.0);
    ASSERT_NE(driver_.DeviceInfo(1), nullptr);
    EXPECT_STREQ(driver_.DeviceInfo(1)->name, NullSoundDevice::kName);
    EXPECT_EQ(driver_.DeviceInfo(2), nullptr);
    EXPECT_FALSE(driver_.StreamsOpen()) << "checked at start, opened for the first source";
    CaptureSource capture;
    ASSERT_EQ(driver_.Attach(2, &capture), Result::Ok);
    EXPECT_EQ(driver_.InputChannels(), 1) << "full duplex mono opens first";
    EXPECT_EQ(driver_.OutputChannels(), 1);
    EXPECT_EQ(driver_.SetRingDevice(2), Result::NotAvailable) << "index equal to the device count";
    EXPECT_EQ(driver_.SetInputDevice(-1), Result::NotAvailable);
    EXPECT_EQ(driver_.SetOutputDevice(0), Result::Ok) << "the device in use";
    EXPECT_TRUE(driver_.StreamsOpen());
    EXPECT_EQ(driver_.Detach(2, capture.GetId()), Result::Ok);
}

TEST_F(AudioDeviceDriverTest, StartAndOpenWriteTheirLinesToTheEngineLog) {
    const std::string path = ::testing::TempDir() + "audio-" + std::to_string(getpid()) + ".log";
    std::remove(path.c_str());
    ASSERT_TRUE(EngineLog::Open(path, "Ringova"));
    StartServer(8000);
    EngineLog::Close();
    std::stringstream log;
    log << std::ifstream(path).rdbuf();
    EXPECT_NE(log.str().find("Using latency of 0.05 seconds\n"), std::string::npos) << log.str();
    // The stream runs at the rate asked for and both stream records exist.
    EXPECT_EQ(log.str().find("OpenStream:"), std::string::npos) << log.str();
    std::remove(path.c_str());
}

TEST_F(AudioDeviceDriverTest, AOneShotSoundPlaysAtTheDevicePaceAndEndsByItself) {
    StartServer(8000);
    const std::vector<int16_t> tone = Constant(4000, 9000);  // 500 ms
    SoundList& sounds = driver_.Sounds();
    const int32_t id = sounds.Add(tone.data(), 8000, 2, 8000, false, 0).value();
    ASSERT_GE(id, 0);
    const auto started = Clock::now();
    ASSERT_EQ(sounds.Start(id, 0), Result::Ok);
    EXPECT_TRUE(driver_.Running());
    SoundMediaStreamSource* sound = sounds.Find(id);
    std::this_thread::sleep_for(250ms);
    const uint32_t halfway = sound->PositionMs();
    EXPECT_GT(halfway, 150U) << "the device consumes it in real time";
    EXPECT_LT(halfway, 400U);
    ASSERT_TRUE(WaitFor([&] { return !driver_.InTable(0, id); }, 2000ms));
    const auto took = Clock::now() - started;
    EXPECT_GE(took, 450ms);
    EXPECT_EQ(sound->GetPlayState(), SoundMediaStreamSource::kIdle);
    EXPECT_TRUE(WaitFor([&] { return !driver_.Running(); }, 500ms))
        << "the streams stop once every table is empty";
    EXPECT_EQ(sounds.Stop(id, 0), Result::NotAvailable) << "no longer in the table";
    EXPECT_EQ(sounds.Start(id, 0), Result::Ok) << "and it plays again";
    EXPECT_EQ(sounds.Remove(id), Result::Ok);
    EXPECT_EQ(sounds.Remove(id), Result::NotAvailable);
    EXPECT_FALSE(driver_.InTable(0, id));
}

TEST_F(AudioDeviceDriverTest, ALoopingSoundRepeatsWithItsGapUntilStoppedAndThenPlaysOnce) {
    StartServer(8000);
    const std::vector<int16_t> tone = Constant(800, 5000);  // 100 ms, then 60 ms of gap
    SoundList& sounds = driver_.Sounds();
    const int32_t id = sounds.Add(tone.data(), 1600, 2, 8000, true, 60).value();
    ASSERT_EQ(sounds.Start(id, 1), Result::Ok) << "the ring table of the same device";
    std::this_thread::sleep_for(600ms);
    SoundMediaStreamSource* sound = sounds.Find(id);
    EXPECT_GT(sound->PositionMs(), 400U) << "still playing past several runs";
    EXPECT_TRUE(driver_.InTable(1, id));
    ASSERT_EQ(sounds.Stop(id, 1), Result::Ok);
    EXPECT_FALSE(sound->Loops());
    EXPECT_FALSE(driver_.InTable(1, id));
    ASSERT_EQ(sounds.Start(id, 1), Result::Ok);
    ASSERT_TRUE(WaitFor([&] { return !driver_.InTable(1, id); }, 1000ms))
        << "once stopped, the next start plays one run";
    EXPECT_EQ(sounds.Start(id, 2), Result::NotAvailable) << "selector";
    EXPECT_EQ(sounds.Start(id + 1000, 0), Result::InvalidArgument) << "unknown id";
}

TEST_F(AudioDeviceDriverTest, TwoSoundsAreMixedPowerWeightedIntoWhatTheDevicePlays) {
    StartServer(8000);
    RecordingSource heard;
    ASSERT_EQ(driver_.Attach(2, &heard), Result::Ok);
    ASSERT_TRUE(LoopOutputIntoInput());
    const std::vector<int16_t> low = Constant(800, 1000);
    const std::vector<int16_t> high = Constant(800, 3000);
    SoundList& sounds = driver_.Sounds();
    const int32_t a = sounds.Add(low.data(), 1600, 2, 8000, true, 0).value();
    const int32_t b = sounds.Add(high.data(), 1600, 2, 8000, true, 0).value();
    ASSERT_EQ(sounds.Start(a, 0), Result::Ok);
    ASSERT_EQ(sounds.Start(b, 0), Result::Ok);
    std::this_thread::sleep_for(500ms);
    // (1000^2 + 3000^2) / (1000 + 3000) = 2500; JACK carries floats, and
    // the way back to 16 bits truncates 2500 to 2499.
    EXPECT_GT(heard.LongestRunWithin(2499, 2500), 1600U) << "at least 200 ms of the mix";
    EXPECT_EQ(heard.LongestRunWithin(3001, 4000), 0U) << "never louder than the loudest";
}

// A reopened stream would come back with new ports, outside the loop, after
// a gap: reselecting the device in use must leave the sound alone.
TEST_F(AudioDeviceDriverTest, ReselectingTheDevicesInUseKeepsTheRunningStreams) {
    StartServer(8000);
    RecordingSource heard;
    ASSERT_EQ(driver_.Attach(2, &heard), Result::Ok);
    ASSERT_TRUE(LoopOutputIntoInput());
    const std::vector<int16_t> level = Constant(800, 2000);
    const int32_t sound = driver_.Sounds().Add(level.data(), 1600, 2, 8000, true, 0).value();
    ASSERT_EQ(driver_.Sounds().Start(sound, 0), Result::Ok);
    ASSERT_TRUE(WaitFor([&] { return heard.LongestRunWithin(1999, 2000) > 800; }, 2000ms));
    const std::size_t before = heard.Samples().size();

    EXPECT_EQ(driver_.SetInputDevice(0), Result::Ok);
    EXPECT_EQ(driver_.SetOutputDevice(0), Result::Ok);
    EXPECT_EQ(driver_.SetRingDevice(0), Result::Ok);
    std::this_thread::sleep_for(500ms);
    const std::vector<int16_t> after = heard.Samples();
    ASSERT_GT(after.size(), before + 2400);
    EXPECT_TRUE(std::all_of(after.begin() + static_cast<long>(before), after.end(), [](int16_t v) {
        return v >= 1999 && v <= 2000;
    })) << "the loop carried the sound on, without a gap";
}

std::size_t ThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Left idle, the driver unloads PortAudio and with it the JACK client, whose
// thread would otherwise wake the process every period; the next source
// loads it again and hears the device.
TEST_F(AudioDeviceDriverTest, AnIdleDriverLeavesTheSoundServerAndComesBackForTheNextSource) {
    StartServer(8000);
    EXPECT_TRUE(driver_.PortAudioLoaded());
    const std::size_t loadedThreads = ThreadCount();
    ASSERT_TRUE(WaitFor([&] { return !driver_.ReleaseWhenIdle(); },
                        std::chrono::milliseconds(AudioDeviceDriver::kIdleReleaseMs + 2000)));
    EXPECT_FALSE(driver_.StreamsOpen());
    EXPECT_LT(ThreadCount(), loadedThreads) << "the JACK client's threads are gone";
    EXPECT_STREQ(driver_.DeviceInfo(0)->name, "system") << "the list outlives PortAudio";

    CaptureSource capture;
    ASSERT_EQ(driver_.Attach(2, &capture), Result::Ok);
    EXPECT_TRUE(driver_.PortAudioLoaded());
    EXPECT_TRUE(WaitFor([&] { return capture.samples.load() > 2400; }, 2000ms));
    ASSERT_EQ(driver_.Detach(2, capture.GetId()), Result::Ok);
    EXPECT_TRUE(driver_.ReleaseWhenIdle()) << "a source that just left keeps it loaded";
}

TEST_F(AudioDeviceDriverTest, MicrophoneTableReceivesTheDeviceClockAndMuteStopsIt) {
    StartServer(8000);
    CaptureSource capture;
    ASSERT_EQ(driver_.Attach(2, &capture), Result::Ok);
    std::this_thread::sleep_for(500ms);
    const int64_t heard = capture.samples.load();
    EXPECT_GT(heard, 2400) << "about 4000 samples in half a second";
    EXPECT_LT(heard, 6000);
    driver_.MuteInput(true);
    std::this_thread::sleep_for(100ms);
    const int64_t muted = capture.samples.load();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(capture.samples.load(), muted) << "a muted input delivers nothing";
    driver_.MuteInput(false);
    driver_.SetEchoCancellation(true);
    std::this_thread::sleep_for(200ms);
    EXPECT_GT(capture.samples.load(), muted) << "the canceller sits in the path";
    ASSERT_EQ(driver_.Detach(2, capture.GetId()), Result::Ok);
    EXPECT_FALSE(driver_.Running());
    EXPECT_EQ(driver_.Detach(2, capture.GetId()), Result::NotAvailable);
}

TEST_F(AudioDeviceDriverTest, AWideSourceRaisesTheRateWhereTheHostRunsAtIt) {
    StartServer(16000);
    CaptureSource narrow(8000);
    ASSERT_EQ(driver_.Attach(2, &narrow), Result::Ok) << "the 16 kHz server is converted to 8 kHz";
    EXPECT_EQ(driver_.DeviceRate(), 8000U);
    CaptureSource wide(16000);
    ASSERT_EQ(driver_.Attach(2, &wide), Result::Ok);
    EXPECT_EQ(driver_.DeviceRate(), 16000U);
    EXPECT_EQ(driver_.StreamRate(), 16000U) << "reopened at the server's own rate";
    EXPECT_TRUE(driver_.Running());
    const int64_t before = narrow.samples.load();
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(wide.samples.load(), 4800) << "about 8000 samples at 16 kHz in half a second";
    EXPECT_GT(narrow.samples.load() - before, 2400) << "the 8 kHz source is resampled";
}

class AudioDeviceDriverOwnRateTest : public AudioDeviceDriverTest,
                                     public ::testing::WithParamInterface<int> {};

TEST_P(AudioDeviceDriverOwnRateTest, AToneKeepsItsFrequencyAndLevelThroughADeviceAtItsOwnRate) {
    StartServer(GetParam());
    EXPECT_EQ(driver_.DeviceRate(), 8000U) << "the tables keep the rate asked for";
    RecordingSource heard;
    ASSERT_EQ(driver_.Attach(2, &heard), Result::Ok);
    ASSERT_TRUE(LoopOutputIntoInput());
    // 200 ms of a 1 kHz sine at half scale: a whole number of cycles, so
    // its loop is seamless.
    std::vector<int16_t> tone(1600);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<int16_t>(std::lround(16384 * std::sin(2 * M_PI * 1000.0 * i / 8000)));
    }
    SoundList& sounds = driver_.Sounds();
    const int32_t id = sounds.Add(tone.data(), 3200, 2, 8000, true, 0).value();
    ASSERT_EQ(sounds.Start(id, 0), Result::Ok);
    std::this_thread::sleep_for(1500ms);
    const std::vector<int16_t> samples = heard.Samples();
    ASSERT_GE(samples.size(), 8000U) << "about a second and a half at 8 kHz";
    const std::vector<float> lastSecond =
        RingovaTest::ToFullScale(std::span(samples.end() - 8000, samples.end()));
    EXPECT_NEAR(RingovaTest::DominantFrequency(lastSecond, 8000, 980, 1020, 0.5), 1000, 2);
    const double levelDb =
        20 * std::log10(RingovaTest::ToneAmplitude(lastSecond, 8000, 1000) / 0.5);
    EXPECT_NEAR(levelDb, 0, 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, AudioDeviceDriverOwnRateTest, ::testing::Values(48000, 44100),
                         [](const auto& test) { return std::to_string(test.param); });

TEST_F(AudioDeviceDriverTest, AHostThatRefusesTheWideRateResamplesInstead) {
    StartServer(8000);
    CaptureSource wide(16000);
    ASSERT_EQ(driver_.Attach(2, &wide), Result::Ok);
    EXPECT_EQ(driver_.DeviceRate(), 8000U) << "JACK runs at its server's rate only";
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(wide.samples.load(), 4800) << "upsampled to 16 kHz for the source";
}

TEST_F(AudioDeviceDriverTest, WithoutAMixerGettersAnswerMinusOneAndSettersMinusTwo) {
    StartServer(8000);
    // This machine has no sound card, so ALSA offers no mixer.
    AudioMixer& mixer = driver_.Mixer();
    ASSERT_FALSE(mixer.Present());
    EXPECT_EQ(mixer.InputVolume(), -1.0);
    EXPECT_EQ(mixer.OutputVolume(), -1.0);
    EXPECT_EQ(mixer.MicBoost(), -1);
    EXPECT_EQ(mixer.SetInputVolume(0.5), Result::NotAvailable);
    EXPECT_EQ(mixer.SetOutputVolume(0.5), Result::NotAvailable);
    EXPECT_EQ(mixer.SetMicBoost(true), Result::NotAvailable);
    EXPECT_FALSE(mixer.SelectMicrophoneSource());
    EXPECT_FALSE(mixer.Open("hw:7"));
}

TEST(AudioDeviceDriverNoDevice, WithoutAnySoundCardTheNullDeviceIsTheDefault) {
    RingovaTest::JackDummyServer::UseNoServer();
    AudioDeviceDriver driver;
    ASSERT_EQ(RingovaTest::WithoutLeakChecks([&] { return driver.start(8000); }), Result::Ok);
    EXPECT_EQ(driver.DeviceCount(), 1);
    EXPECT_STREQ(driver.DeviceInfo(0)->name, NullSoundDevice::kName);
    EXPECT_EQ(driver.defaultInputDevice(), 0);
    EXPECT_EQ(driver.defaultOutputDevice(), 0);
    EXPECT_EQ(driver.openStreams(), Result::Ok);
    CaptureSource capture;
    EXPECT_EQ(driver.Attach(2, &capture), Result::Ok);
    driver.terminate();
    EXPECT_EQ(driver.DeviceCount(), AudioDeviceDriver::kNotInitialised);
}

}  // namespace
}  // namespace CrvMedia
