#include "media/media_stream_source.h"

#include <gtest/gtest.h>

#include "test_sources.h"

namespace CrvMedia {
namespace {

using RingovaTest::PatternSource;

TEST(MediaStreamSourceTest, IdsComeFromOneCounterAndSizesFollowTheRate) {
    PatternSource first({0}, 8000);
    PatternSource second({0}, 16000);
    EXPECT_EQ(second.GetId(), first.GetId() + 1);
    EXPECT_EQ(first.MillisecondsToBytes(20), 320);
    EXPECT_EQ(second.MillisecondsToBytes(20), 640);
    EXPECT_EQ(first.BytesToMilliseconds(320), 20);
    EXPECT_EQ(second.BytesToMilliseconds(320), 10);
    EXPECT_EQ(first.GetBytesPerSample(), 2);
    EXPECT_FALSE(first.IsStarted());
    first.Start();
    EXPECT_TRUE(first.IsStarted());
    first.Close();
    EXPECT_FALSE(first.IsStarted());
}

}  // namespace
}  // namespace CrvMedia
