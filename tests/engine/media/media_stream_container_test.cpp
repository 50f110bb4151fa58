#include "media/media_stream_container.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "test_sources.h"

namespace CrvMedia {
namespace {

using RingovaTest::PatternSource;
using RingovaTest::RepeatingConverters;

// Which rate pairs resample, and how many source samples one device read takes.
TEST(MediaStreamContainerTest, ResamplesOnlyForRatiosTwoAndFour) {
    struct Case {
        uint16_t sourceRate;
        uint32_t deviceRate;
        bool resampling;
        int sourceSamplesPerRead;  // for a 160-sample device read
    };
    const Case cases[] = {
        {8000, 8000, false, 160},  {8000, 16000, true, 80},    {8000, 32000, true, 40},
        {16000, 8000, true, 320},  {32000, 8000, true, 640},   {16000, 32000, true, 80},
        {8000, 48000, false, 160}, {16000, 24000, false, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceRate << " -> " << c.deviceRate);
        std::vector<int16_t> ramp(1000);
        for (int i = 0; i < 1000; ++i) ramp[i] = static_cast<int16_t>(i);
        PatternSource source(ramp, c.sourceRate);
        MediaStreamContainer container(&source, c.deviceRate, RepeatingConverters());
        EXPECT_EQ(container.Resampling(), c.resampling);
        std::vector<int16_t> out(160, -1);
        ASSERT_EQ(container.Read(out.data(), 160), Result::Ok);
        // The next read starts where this one's share of the source ended.
        ASSERT_EQ(container.Read(out.data(), 160), Result::Ok);
        EXPECT_EQ(out[0], c.sourceSamplesPerRead);
    }
}

TEST(MediaStreamContainerTest, WriteHandsTheSourceItsOwnRate) {
    PatternSource source({0}, 16000);
    MediaStreamContainer container(&source, 8000, RepeatingConverters());
    const std::vector<int16_t> captured = {1, 2, 3, 4};
    ASSERT_EQ(container.Write(captured.data(), 4), Result::Ok);
    EXPECT_EQ(source.written, (std::vector<int16_t>{1, 1, 2, 2, 3, 3, 4, 4}));
}

TEST(MediaStreamContainerTest, RefusesWhatItCannotCarry) {
    PatternSource source({7}, 16000);
    EXPECT_THROW(MediaStreamContainer(&source, 8000, nullptr), std::invalid_argument);
    MediaStreamContainer container(&source, 8000, RepeatingConverters());
    std::vector<int16_t> out(MediaStreamContainer::kMaxSamples + 1);
    EXPECT_EQ(container.Read(out.data(), MediaStreamContainer::kMaxSamples + 1),
              Result::InvalidArgument);
    EXPECT_EQ(container.Read(nullptr, 10), Result::InvalidArgument);
    EXPECT_EQ(container.Read(out.data(), MediaStreamContainer::kMaxSamples), Result::Ok);
}

}  // namespace
}  // namespace CrvMedia
