#include "media/media_source_recording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media/file_media_stream_source.h"
#include "wave_file.h"

namespace {

using CrvMedia::FileMediaStreamSource;
using CrvMedia::MediaSourceRecording;
using RingovaTest::WaveFile;

constexpr uint32_t kFrameBytes = 320;  // 20 ms of G.711 at 8000 Hz

std::vector<int16_t> Tone(int count, double hz, double amplitude) {
    std::vector<int16_t> samples(count);
    for (int i = 0; i < count; ++i) {
        samples[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * i / 8000.0));
    }
    return samples;
}

const uint8_t* Bytes(const std::vector<int16_t>& samples, size_t offset = 0) {
    return reinterpret_cast<const uint8_t*>(samples.data() + offset);
}

class MediaSourceRecordingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(recorder_.Open(), Result::Ok);
        recorder_.Start();
    }
    void TearDown() override { std::filesystem::remove(path_); }

    // Runs the source's thread for `frames` steps of 20 ms from t = 0,
    // feeding each frame of `received` and `sent` just before its step.
    void Run(int frames, const std::vector<int16_t>& received, const std::vector<int16_t>& sent,
             int32_t mode) {
        recording_.Start(&recorder_, mode, 0);
        for (int frame = 0; frame < frames; ++frame) {
            const size_t offset = static_cast<size_t>(frame) * kFrameBytes / 2;
            if (offset < received.size())
                recording_.FeedReceived(Bytes(received, offset), kFrameBytes);
            if (offset < sent.size()) recording_.FeedSent(Bytes(sent, offset), kFrameBytes);
            // The 1 ms loop of the source: due only once 20 ms have passed.
            EXPECT_FALSE(recording_.Step(20U * frame + 19U, kFrameBytes));
            EXPECT_TRUE(recording_.Step(20U * frame + 20U, kFrameBytes));
        }
    }

    std::string path_ = (std::filesystem::temp_directory_path() /
                         ("ringova-recording-" + std::to_string(getpid()) + ".wav"))
                            .string();
    FileMediaStreamSource recorder_{path_};
    MediaSourceRecording recording_;
};

TEST_F(MediaSourceRecordingTest, OneSecondOfReceivedAudioMakesA16044ByteFile) {
    const std::vector<int16_t> received = Tone(8000, 440, 12000);
    const std::vector<int16_t> sent = Tone(8000, 1000, 12000);
    Run(50, received, sent, MediaSourceRecording::kReceived);
    recording_.Stop();
    ASSERT_EQ(recorder_.Close(), Result::Ok);

    const WaveFile file = WaveFile::Load(path_);
    ASSERT_EQ(file.bytes.size(), 16044U);
    EXPECT_TRUE(file.ValidPcmHeader());
    EXPECT_EQ(file.U32(4), 16036U);
    EXPECT_EQ(file.U32(40), 16000U);
    EXPECT_EQ(file.Samples(), received);
}

TEST_F(MediaSourceRecordingTest, ModesChooseSentReceivedOrTheirPowerWeightedMix) {
    struct Case {
        int32_t mode;
        int16_t received;
        int16_t sent;
        int16_t recorded;
    };
    const Case cases[] = {
        {MediaSourceRecording::kSent, 1000, -700, -700},
        {MediaSourceRecording::kReceived, 1000, -700, 1000},
        {MediaSourceRecording::kMixed, 1000, -1000, 0},
        {MediaSourceRecording::kMixed, 3000, 1000, 2500},
        {MediaSourceRecording::kMixed, 0, 0, 0},
        // Both at full scale: the sum of squares needs more than 32 bits.
        {MediaSourceRecording::kMixed, -32768, -32768, -32768},
        {MediaSourceRecording::kMixed, 32767, 32767, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + std::to_string(c.received) +
                     " and " + std::to_string(c.sent));
        const uint32_t before = recorder_.SamplesWritten();
        Run(1, std::vector<int16_t>(160, c.received), std::vector<int16_t>(160, c.sent), c.mode);
        // The writer thread writes; a frame taken reaches the file by Stop.
        recording_.Stop();
        ASSERT_EQ(recorder_.SamplesWritten(), before + 160);
    }
    ASSERT_EQ(recorder_.Close(), Result::Ok);
    const std::vector<int16_t> samples = WaveFile::Load(path_).Samples();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(samples.at(i * 160), cases[i].recorded) << "case " << i;
        EXPECT_EQ(samples.at(i * 160 + 159), cases[i].recorded) << "case " << i;
    }
}

TEST_F(MediaSourceRecordingTest, MissingAudioIsRecordedAsSilenceAndTheFileKeepsPace) {
    // Half a frame arrives, then nothing: the file still grows a frame a step.
    const std::vector<int16_t> received(80, 5000);
    recording_.Start(&recorder_, MediaSourceRecording::kReceived, 0);
    recording_.FeedReceived(Bytes(received), 160);
    for (uint32_t now = 20; now <= 60; now += 20) EXPECT_TRUE(recording_.Step(now, kFrameBytes));
    recording_.Stop();
    ASSERT_EQ(recorder_.Close(), Result::Ok);
    const std::vector<int16_t> samples = WaveFile::Load(path_).Samples();
    ASSERT_EQ(samples.size(), 480U);
    EXPECT_EQ(samples[79], 5000);
    EXPECT_EQ(samples[80], 0);
    EXPECT_EQ(samples[479], 0);
}

TEST_F(MediaSourceRecordingTest, StoppedRecordingTakesNoAudioAndPushesNothing) {
    const std::vector<int16_t> audio(160, 1234);
    recording_.FeedReceived(Bytes(audio), kFrameBytes);
    EXPECT_FALSE(recording_.Step(1000, kFrameBytes)) << "never started";
    EXPECT_EQ(recording_.GetMode(), MediaSourceRecording::kStopped);

    recording_.Start(nullptr, MediaSourceRecording::kReceived, 0);
    EXPECT_FALSE(recording_.Recording()) << "a null recorder does nothing";

    recording_.Start(&recorder_, MediaSourceRecording::kReceived, 0);
    recording_.Stop();
    recording_.FeedReceived(Bytes(audio), kFrameBytes);
    EXPECT_FALSE(recording_.Step(1000, kFrameBytes));
    EXPECT_EQ(recorder_.SamplesWritten(), 0U);

    // Restarting begins with empty rings: nothing fed before it is recorded.
    recording_.Start(&recorder_, MediaSourceRecording::kReceived, 4000);
    EXPECT_TRUE(recording_.Step(4020, kFrameBytes));
    recording_.Stop();
    ASSERT_EQ(recorder_.Close(), Result::Ok);
    EXPECT_EQ(WaveFile::Load(path_).Samples(), std::vector<int16_t>(160, 0));
}

TEST_F(MediaSourceRecordingTest, TheStepSurvivesTheMillisecondClockWrapping) {
    recording_.Start(&recorder_, MediaSourceRecording::kSent, 0xFFFFFFF0U);
    EXPECT_FALSE(recording_.Step(0xFFFFFFFFU, kFrameBytes));
    EXPECT_TRUE(recording_.Step(4, kFrameBytes));
    EXPECT_FALSE(recording_.Step(5, kFrameBytes));
    EXPECT_TRUE(recording_.Step(24, kFrameBytes));
}

}  // namespace
