#include "media/device_source_tables.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "test_sources.h"

namespace CrvMedia {
namespace {

using RingovaTest::PatternSource;
using RingovaTest::RepeatingConverters;

TEST(DeviceSourceTablesTest, WiderSourceRaisesTheDeviceRateAndUpsamplesTheRest) {
    DeviceSourceTables tables(8000, RepeatingConverters());
    PatternSource narrow({1, 2, 3, 4}, 8000);
    PatternSource wide({500}, 16000);
    std::lock_guard lock(tables.Mutex());
    ASSERT_EQ(tables.Attach(DeviceSourceTables::kSpeaker, &narrow), 0);
    ASSERT_EQ(tables.Attach(DeviceSourceTables::kMicrophone, &narrow), 0);
    EXPECT_EQ(tables.DeviceRate(), 8000u);
    ASSERT_EQ(tables.Attach(DeviceSourceTables::kRing, &wide), 0);
    EXPECT_EQ(tables.DeviceRate(), 16000u);
    int16_t buffer[8] = {};
    tables[DeviceSourceTables::kSpeaker].MixInto(buffer, 8);
    EXPECT_EQ(std::vector<int16_t>(buffer, buffer + 8),
              (std::vector<int16_t>{1, 1, 2, 2, 3, 3, 4, 4}));
    // A slower source never lowers the rate.
    PatternSource slow({9}, 8000);
    ASSERT_EQ(tables.Attach(DeviceSourceTables::kSpeaker, &slow), 0);
    EXPECT_EQ(tables.DeviceRate(), 16000u);
}

TEST(DeviceSourceTablesTest, AttachAndDetachAnswerTheDocumentedCodes) {
    DeviceSourceTables tables(8000, RepeatingConverters());
    PatternSource source({1});
    std::lock_guard lock(tables.Mutex());
    EXPECT_EQ(tables.Attach(DeviceSourceTables::kSpeaker, nullptr), -1);
    EXPECT_EQ(tables.Attach(3, &source), -1);
    EXPECT_EQ(tables.Detach(DeviceSourceTables::kSpeaker, source.GetId()), -2);
    EXPECT_TRUE(tables.AllEmpty());
    ASSERT_EQ(tables.Attach(DeviceSourceTables::kSpeaker, &source), 0);
    ASSERT_EQ(tables.Attach(DeviceSourceTables::kMicrophone, &source), 0);
    EXPECT_EQ(tables.Detach(DeviceSourceTables::kSpeaker, source.GetId()), 0);
    EXPECT_FALSE(tables.AllEmpty());
    EXPECT_EQ(tables.Detach(DeviceSourceTables::kMicrophone, source.GetId()), 0);
    EXPECT_TRUE(tables.AllEmpty());
    EXPECT_EQ(tables.Detach(7, source.GetId()), -2);
}

}  // namespace
}  // namespace CrvMedia
