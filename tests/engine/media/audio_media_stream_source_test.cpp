// The local user's conference endpoint: rings between the mixer and the
// sound device.

#include "media/audio_media_stream_source.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using CrvMedia::AudioMediaStreamSource;
using CrvMedia::MediaStreamSource;

std::vector<int16_t> Samples(int count, int16_t value) {
    return std::vector<int16_t>(count, value);
}

const uint8_t* Bytes(const std::vector<int16_t>& samples) {
    return reinterpret_cast<const uint8_t*>(samples.data());
}

TEST(AudioMediaStreamSource, CaptureAndPlaybackRunThroughTheirRings) {
    AudioMediaStreamSource endpoint(8000, MediaStreamSource::kBoth, 16384, 1600);
    int32_t length = 160;
    std::vector<int16_t> out(80, 1);
    EXPECT_EQ(endpoint.Pull(reinterpret_cast<uint8_t*>(out.data()), &length), Result::NotAvailable)
        << "not open";
    ASSERT_EQ(endpoint.Open(), Result::Ok);
    EXPECT_EQ(endpoint.Open(), Result::NotAvailable);
    ASSERT_EQ(endpoint.Start(), Result::Ok);

    const auto microphone = Samples(128, 700);
    ASSERT_EQ(endpoint.Write(Bytes(microphone), 256), Result::Ok);
    ASSERT_EQ(endpoint.Pull(reinterpret_cast<uint8_t*>(out.data()), &length), Result::Ok);
    EXPECT_EQ(length, 160);
    EXPECT_EQ(out, Samples(80, 700));
    length = 160;
    ASSERT_EQ(endpoint.Pull(reinterpret_cast<uint8_t*>(out.data()), &length), Result::Ok);
    EXPECT_EQ(length, 96) << "only what the microphone gave";

    // The speaker gets whole buffers or silence, never a buffer with a gap.
    const auto mix = Samples(80, -300);
    ASSERT_EQ(endpoint.Push(Bytes(mix), 160), Result::Ok);
    std::vector<int16_t> speaker(128, 5);
    length = 256;
    ASSERT_EQ(endpoint.Read(reinterpret_cast<uint8_t*>(speaker.data()), &length), Result::Ok);
    EXPECT_EQ(speaker, Samples(128, 0));
    ASSERT_EQ(endpoint.Push(Bytes(mix), 160), Result::Ok);
    ASSERT_EQ(endpoint.Read(reinterpret_cast<uint8_t*>(speaker.data()), &length), Result::Ok);
    EXPECT_EQ(speaker, Samples(128, -300));

    EXPECT_EQ(endpoint.Close(), Result::Ok);
    EXPECT_FALSE(endpoint.IsStarted());
    EXPECT_EQ(endpoint.Push(Bytes(mix), 160), Result::NotAvailable);
}

TEST(AudioMediaStreamSource, EachHalfServesItsDirectionOnly) {
    AudioMediaStreamSource capture(8000, MediaStreamSource::kProducer, 1024, 1024);
    capture.Open();
    capture.Start();
    const auto samples = Samples(8, 1);
    int32_t length = 16;
    std::vector<int16_t> out(8);
    EXPECT_EQ(capture.Push(Bytes(samples), 16), Result::NotAvailable);
    EXPECT_EQ(capture.Read(reinterpret_cast<uint8_t*>(out.data()), &length), Result::NotAvailable);
    EXPECT_EQ(capture.Write(Bytes(samples), 16), Result::Ok);
    EXPECT_EQ(capture.Write(nullptr, 16), Result::InvalidArgument);
}

// A side whose clock runs faster piles audio up; the oldest goes, so the
// other side gets the latest with no more than the bound's delay.
TEST(AudioMediaStreamSource, QueuedAudioStaysWithinItsBound) {
    AudioMediaStreamSource endpoint(8000, MediaStreamSource::kBoth, 16384, 1600);
    endpoint.Open();
    endpoint.Start();
    for (int16_t step = 0; step < 50; ++step) {
        const auto frame = Samples(80, step);
        ASSERT_EQ(endpoint.Push(Bytes(frame), 160), Result::Ok);
        ASSERT_EQ(endpoint.Write(Bytes(frame), 160), Result::Ok);
    }
    std::vector<int16_t> out(800);
    int32_t length = 1600;
    ASSERT_EQ(endpoint.Pull(reinterpret_cast<uint8_t*>(out.data()), &length), Result::Ok);
    EXPECT_EQ(length, 1600) << "100 ms kept of 500 ms";
    EXPECT_EQ(out.front(), 40) << "the oldest went";
    EXPECT_EQ(out.back(), 49);
    ASSERT_EQ(endpoint.Read(reinterpret_cast<uint8_t*>(out.data()), &length), Result::Ok);
    EXPECT_EQ(out.front(), 40);
    EXPECT_EQ(out.back(), 49);
}

}  // namespace
