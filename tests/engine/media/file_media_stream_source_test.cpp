#include "media/file_media_stream_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "wave_file.h"

namespace {

using CrvMedia::FileMediaStreamSource;
using RingovaTest::WaveFile;

class FileMediaStreamSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("ringova-file-source-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

std::vector<int16_t> Ramp(int count) {
    std::vector<int16_t> samples(count);
    for (int i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(i * 37 - 9000);
    return samples;
}

TEST_F(FileMediaStreamSourceTest, OpenWritesTheOpenHeaderAndCloseCompletesIt) {
    FileMediaStreamSource recorder(Path("call.wav"));
    ASSERT_EQ(recorder.Open(), Result::Ok);
    WaveFile open = WaveFile::Load(Path("call.wav"));
    ASSERT_EQ(open.bytes.size(), 44U);
    EXPECT_EQ(open.U32(4), 36U);
    EXPECT_EQ(open.U32(40), 0U);
    EXPECT_TRUE(open.ValidPcmHeader());

    const std::vector<int16_t> samples = Ramp(480);
    ASSERT_EQ(recorder.Start(), Result::Ok);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(
            recorder.Push(reinterpret_cast<const uint8_t*>(samples.data() + frame * 160), 320),
            Result::Ok);
    }
    EXPECT_EQ(recorder.SamplesWritten(), 480U);
    // Flushed after every push: a reader sees the samples before the close.
    EXPECT_EQ(WaveFile::Load(Path("call.wav")).bytes.size(), 44U + 960U);

    EXPECT_EQ(recorder.Close(), Result::Ok);
    EXPECT_FALSE(recorder.IsStarted());
    const WaveFile closed = WaveFile::Load(Path("call.wav"));
    EXPECT_TRUE(closed.ValidPcmHeader());
    EXPECT_EQ(closed.U32(40), 960U);
    EXPECT_EQ(closed.Samples(), samples);
    EXPECT_EQ(recorder.Close(), Result::NotAvailable);
}

TEST_F(FileMediaStreamSourceTest, PushIsRefusedUnlessStartedWithAFileAndData) {
    const std::vector<int16_t> samples = Ramp(2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    FileMediaStreamSource recorder(Path("refused.wav"));
    ASSERT_EQ(recorder.Open(), Result::Ok);
    EXPECT_EQ(recorder.Push(bytes, 4), Result::NotAvailable) << "not started";
    recorder.Start();
    EXPECT_EQ(recorder.Push(nullptr, 4), Result::NotAvailable);
    EXPECT_EQ(recorder.Push(bytes, 0), Result::NotAvailable);
    EXPECT_EQ(recorder.Push(bytes, 3), Result::Ok) << "an odd byte count writes whole samples";
    EXPECT_EQ(recorder.SamplesWritten(), 1U);
    EXPECT_EQ(recorder.Open(), Result::NotAvailable) << "already open";
}

TEST_F(FileMediaStreamSourceTest, AFileThatCannotBeCreatedRefusesEveryPush) {
    FileMediaStreamSource recorder(Path("no-such-dir/call.wav"));
    EXPECT_EQ(recorder.Open(), Result::NotAvailable);
    EXPECT_EQ(recorder.Start(), Result::Ok);
    const int16_t sample = 1;
    EXPECT_EQ(recorder.Push(reinterpret_cast<const uint8_t*>(&sample), 2), Result::NotAvailable);
    EXPECT_EQ(recorder.Close(), Result::NotAvailable);
    EXPECT_FALSE(std::filesystem::exists(Path("no-such-dir")));

    FileMediaStreamSource unnamed("");
    EXPECT_EQ(unnamed.Open(), Result::NotAvailable);
}

TEST_F(FileMediaStreamSourceTest, AFileThatCannotTakeItsHeaderIsRefused) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // /dev/full accepts the header into the stdio buffer but fails its flush.
    FileMediaStreamSource recorder("/dev/full");
    EXPECT_EQ(recorder.Open(), Result::NotAvailable);
    EXPECT_FALSE(recorder.FileOpen());
}

TEST_F(FileMediaStreamSourceTest, ReopeningReplacesAnEarlierFile) {
    {
        FileMediaStreamSource first(Path("again.wav"));
        ASSERT_EQ(first.Open(), Result::Ok);
        first.Start();
        const std::vector<int16_t> samples = Ramp(100);
        first.Push(reinterpret_cast<const uint8_t*>(samples.data()), 200);
    }  // destroyed while open: the header is still completed
    EXPECT_TRUE(WaveFile::Load(Path("again.wav")).ValidPcmHeader());
    EXPECT_EQ(WaveFile::Load(Path("again.wav")).U32(40), 200U);

    FileMediaStreamSource second(Path("again.wav"));
    ASSERT_EQ(second.Open(), Result::Ok);
    ASSERT_EQ(second.Close(), Result::Ok);
    EXPECT_EQ(WaveFile::Load(Path("again.wav")).bytes.size(), 44U);
}

}  // namespace
