// The null device: WAV files in and out, through the driver, on its own
// real-time clock; and the WAV reader that feeds its capture.

#include "null_sound_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "audio_device_driver.h"
#include "jack_dummy_server.h"
#include "media/sound_media_stream_source.h"
#include "tone_analysis.h"
#include "wave_file_reader.h"

namespace CrvMedia {
namespace {

using namespace std::chrono_literals;

struct WaveFormat {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 8000;
    std::uint16_t bits = 16;
};

void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::string Chunk(const std::string& id, const std::string& body, std::uint32_t declared = 0) {
    std::string chunk = id;
    PutLe(chunk, declared != 0 ? declared : static_cast<std::uint32_t>(body.size()), 4);
    chunk += body;
    if (body.size() % 2 != 0) chunk.push_back('\0');
    return chunk;
}

std::string Format(const WaveFormat& f) {
    std::string body;
    PutLe(body, f.tag, 2);
    PutLe(body, f.channels, 2);
    PutLe(body, f.rate, 4);
    PutLe(body, f.rate * f.channels * f.bits / 8, 4);
    PutLe(body, static_cast<std::uint32_t>(f.channels * f.bits / 8), 2);
    PutLe(body, f.bits, 2);
    return Chunk("fmt ", body);
}

std::string Samples(const std::vector<std::int16_t>& samples) {
    std::string bytes;
    for (const std::int16_t s : samples) PutLe(bytes, static_cast<std::uint16_t>(s), 2);
    return bytes;
}

std::string Riff(const std::string& chunks) {
    std::string file = "RIFF";
    PutLe(file, static_cast<std::uint32_t>(4 + chunks.size()), 4);
    return file + "WAVE" + chunks;
}

// A sine of `frequency` at `amplitude`, each frame repeated on `channels`.
std::vector<std::int16_t> Sine(double frequency, double amplitude, std::uint32_t rate,
                               double seconds, int channels = 1) {
    std::vector<std::int16_t> samples;
    const auto frames = static_cast<std::size_t>(rate * seconds);
    for (std::size_t n = 0; n < frames; ++n) {
        const auto value = static_cast<std::int16_t>(std::lround(
            amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(n) / rate)));
        for (int c = 0; c < channels; ++c) samples.push_back(value);
    }
    return samples;
}

std::string Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "null-device-" + std::to_string(getpid()) + "-" + name;
}

TEST(WaveFileReader, TakesPcmAndRefusesWhatItCannotPlayAsIs) {
    const std::string tone = Samples({100, -100, 200, -200});
    const std::string list = Chunk("LIST", "odd");                  // padded to an even size
    std::string extensibleFormat = Format(WaveFormat{}).substr(8);  // the body alone
    extensibleFormat[0] = '\xFE';
    extensibleFormat[1] = '\xFF';
    extensibleFormat += std::string("\x16\x00\x10\x00\x04\x00\x00\x00\x01\x00", 10) +
                        std::string(14, '\0');  // cbSize, bits, mask, PCM sub-format
    const struct {
        const char* what;
        std::string file;
        bool opens;
        std::uint32_t frames;
    } cases[] = {
        {"mono PCM", Riff(Format({}) + Chunk("data", tone)), true, 4},
        {"stereo after an odd chunk", Riff(list + Format({1, 2, 16000}) + Chunk("data", tone)),
         true, 2},
        {"extensible PCM", Riff(Chunk("fmt ", extensibleFormat) + Chunk("data", tone)), true, 4},
        {"data size past the end", Riff(Format({}) + Chunk("data", tone, 1000000)), true, 4},
        {"not RIFF", "RIFX" + Riff(Format({})).substr(4), false, 0},
        {"too short", "RIFF", false, 0},
        {"8-bit", Riff(Format({1, 1, 8000, 8}) + Chunk("data", tone)), false, 0},
        {"A-law", Riff(Format({6, 1, 8000, 16}) + Chunk("data", tone)), false, 0},
        {"three channels", Riff(Format({1, 3, 8000}) + Chunk("data", tone)), false, 0},
        {"96 kHz", Riff(Format({1, 1, 96000}) + Chunk("data", tone)), false, 0},
        {"data before format", Riff(Chunk("data", tone) + Format({})), false, 0},
        {"format past the end", Riff(Chunk("fmt ", "", 16)), false, 0},
        {"no data", Riff(Format({}) + list), false, 0},
    };
    for (const auto& c : cases) {
        WaveFileReader reader;
        std::string error;
        const std::string path = Write(TempPath("reader.wav"), c.file);
        EXPECT_EQ(reader.Open(path, error), c.opens) << c.what << ": " << error;
        EXPECT_EQ(reader.Frames(), c.frames) << c.what;
        if (!c.opens) {
            EXPECT_FALSE(error.empty()) << c.what;
            EXPECT_FALSE(reader.IsOpen()) << c.what;
        }
    }
}

TEST(WaveFileReader, ReadsToTheEndAndRewinds) {
    WaveFileReader reader;
    std::string error;
    ASSERT_TRUE(
        reader.Open(Write(TempPath("read.wav"),
                          Riff(Format({1, 2, 16000}) + Chunk("data", Samples({1, 2, 3, 4, 5, 6})))),
                    error))
        << error;
    EXPECT_EQ(reader.Rate(), 16000u);
    EXPECT_EQ(reader.Channels(), 2);
    std::int16_t frames[8] = {};
    EXPECT_EQ(reader.Read(frames, 2), 2u);
    EXPECT_EQ(frames[3], 4);
    EXPECT_EQ(reader.Read(frames, 4), 1u) << "only the last frame is left";
    EXPECT_EQ(frames[1], 6);
    EXPECT_EQ(reader.Read(frames, 4), 0u);
    reader.Rewind();
    EXPECT_EQ(reader.Read(frames, 4), 3u);
    EXPECT_EQ(frames[0], 1);
}

// Keeps what the device delivers to the microphone table.
class Microphone final : public MediaStreamSource {
  public:
    Microphone() : MediaStreamSource(8000, kConsumer) {}
    Result Write(const std::uint8_t* buffer, std::int32_t length) override {
        const std::lock_guard lock(mutex_);
        const auto* samples = reinterpret_cast<const std::int16_t*>(buffer);
        heard_.insert(heard_.end(), samples, samples + length / 2);
        return Result::Ok;
    }
    std::vector<std::int16_t> Heard() {
        const std::lock_guard lock(mutex_);
        return heard_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::int16_t> heard_;
};

std::size_t ThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

class NullSoundDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override { RingovaTest::JackDummyServer::UseNoServer(); }
    void TearDown() override {
        driver_.terminate();
        unsetenv(NullSoundDevice::kCaptureVariable);
        unsetenv(NullSoundDevice::kPlaybackVariable);
        unsetenv(NullSoundDevice::kOnlyVariable);
    }
    // Starts the driver on the null device, whatever else this host has.
    void StartOnNullDevice() {
        ASSERT_EQ(RingovaTest::WithoutLeakChecks([&] { return driver_.start(8000); }), Result::Ok);
        const std::int32_t null = driver_.DeviceCount() - 1;
        ASSERT_STREQ(driver_.DeviceInfo(null)->name, NullSoundDevice::kName);
        ASSERT_EQ(driver_.SetInputDevice(null), Result::Ok);
        ASSERT_EQ(driver_.SetOutputDevice(null), Result::Ok);
    }

    AudioDeviceDriver driver_;
};

// A 16 kHz stereo file in, an 8 kHz call: the device runs at the file's
// rate and the driver converts; the microphone hears the file's tone, at
// real time, and the playback file holds what the speaker table played.
TEST_F(NullSoundDeviceTest, CapturesTheFileAndPlaysIntoTheOtherAtRealTime) {
    const std::string played = TempPath("played.wav");
    setenv(NullSoundDevice::kCaptureVariable,
           Write(TempPath("capture.wav"),
                 Riff(Format({1, 2, 16000}) + Chunk("data", Samples(Sine(440, 8000, 16000, 4, 2)))))
               .c_str(),
           1);
    setenv(NullSoundDevice::kPlaybackVariable, played.c_str(), 1);
    StartOnNullDevice();
    const std::size_t idleThreads = ThreadCount();

    const std::string toneBytes = Samples(Sine(1000, 6000, 8000, 1));
    SoundMediaStreamSource speaker(reinterpret_cast<const std::uint8_t*>(toneBytes.data()),
                                   static_cast<std::uint32_t>(toneBytes.size()), 2, 8000, true, 0);
    speaker.Open();
    speaker.Start();
    Microphone microphone;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(driver_.Attach(2, &microphone), Result::Ok);
    ASSERT_EQ(driver_.Attach(0, &speaker), Result::Ok);
    EXPECT_EQ(driver_.StreamRate(), 16000u);
    std::this_thread::sleep_for(2s);
    const auto heard = microphone.Heard();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(driver_.Detach(2, microphone.GetId()), Result::Ok);
    ASSERT_EQ(driver_.Detach(0, speaker.GetId()), Result::Ok);

    // A clock of its own, neither racing nor starving.
    EXPECT_NEAR(static_cast<double>(heard.size()) / 8000.0, seconds, 0.25);
    const auto heardScaled = RingovaTest::ToFullScale(heard);
    const std::span<const float> middle(heardScaled.data() + 4000, 8000);
    EXPECT_NEAR(RingovaTest::DominantFrequency(middle, 8000), 440, 10);
    EXPECT_NEAR(RingovaTest::ToneAmplitude(middle, 8000, 440), 8000.0 / 32768, 0.03);

    // Once nothing is attached the device's thread is gone.
    EXPECT_FALSE(driver_.Running());
    EXPECT_EQ(ThreadCount(), idleThreads);
    driver_.terminate();

    WaveFileReader file;
    std::string error;
    ASSERT_TRUE(file.Open(played, error)) << error;
    EXPECT_EQ(file.Rate(), 16000u);
    EXPECT_NEAR(file.Frames() / 16000.0, seconds, 0.25) << "the header was completed";
    std::vector<std::int16_t> out(file.Frames());
    ASSERT_EQ(file.Read(out.data(), file.Frames()), file.Frames());
    const auto outScaled = RingovaTest::ToFullScale(out);
    const std::span<const float> outMiddle(outScaled.data() + 8000, 16000);
    EXPECT_NEAR(RingovaTest::DominantFrequency(outMiddle, 16000), 1000, 10);
    EXPECT_NEAR(RingovaTest::ToneAmplitude(outMiddle, 16000, 1000), 6000.0 / 32768, 0.03);
}

TEST_F(NullSoundDeviceTest, WithoutFilesCaptureIsSilence) {
    StartOnNullDevice();
    Microphone microphone;
    ASSERT_EQ(driver_.Attach(2, &microphone), Result::Ok);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(driver_.Detach(2, microphone.GetId()), Result::Ok);
    const auto heard = microphone.Heard();
    EXPECT_GT(heard.size(), 1000u);
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](std::int16_t s) { return s == 0; }));
}

TEST_F(NullSoundDeviceTest, AskedForAloneItIsTheOnlyDeviceAndNeedsNoSoundLibrary) {
    setenv(NullSoundDevice::kOnlyVariable, "1", 1);
    ASSERT_EQ(driver_.start(8000), Result::Ok);
    EXPECT_EQ(driver_.DeviceCount(), 1);
    EXPECT_STREQ(driver_.DeviceInfo(0)->name, NullSoundDevice::kName);
    EXPECT_EQ(driver_.defaultInputDevice(), 0);
    EXPECT_EQ(driver_.Mixer().InputVolume(), -1.0) << "no mixer opened";
    Microphone microphone;
    ASSERT_EQ(driver_.Attach(2, &microphone), Result::Ok);
    std::this_thread::sleep_for(100ms);
    EXPECT_GT(microphone.Heard().size(), 0u);
    EXPECT_EQ(driver_.Detach(2, microphone.GetId()), Result::Ok);
}

TEST_F(NullSoundDeviceTest, ACaptureFileItCannotReadKeepsTheDeviceClosed) {
    setenv(NullSoundDevice::kCaptureVariable,
           Write(TempPath("alaw.wav"), Riff(Format({6, 1, 8000}) + Chunk("data", "xx"))).c_str(),
           1);
    StartOnNullDevice();
    Microphone microphone;
    EXPECT_EQ(driver_.Attach(2, &microphone), Result::NotAvailable);
    EXPECT_FALSE(driver_.InTable(2, microphone.GetId()));
    EXPECT_FALSE(driver_.StreamsOpen());
}

}  // namespace
}  // namespace CrvMedia
