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
    ASSERT_EQ(tables.Attach(DeviceSourceTables::kSpeaker, &narrow), Result::Ok);
    ASSERT_EQ(tables.Attach(DeviceSourceTables::kMicrophone, &narrow), Result::Ok);
    EXPECT_EQ(tables.DeviceRate(), 8000u);
    ASSERT_EQ(tables.Attach(DeviceSourceTables::kRing, &wide), Result::Ok);
    EXPECT_EQ(tables.DeviceRate(), 16000u);
    int16_t buffer[8] = {};
    tables[DeviceSourceTables::kSpeaker].MixInto(buffer, 8);
    EXPECT_EQ(std::vector<int16_t>(buffer, buffer + 8),
              (std::vector<int16_t>{1, 1, 2, 2, 3, 3, 4, 4}));
    // A slower source never lowers the rate.
    PatternSource slow({9}, 8000);
    ASSERT_EQ(tables.Attach(DeviceSourceTables::kSpeaker, &slow), Result::Ok);
    EXPECT_EQ(tables.DeviceRate(), 16000u);
}

TEST(DeviceSourceTablesTest, AttachAndDetachAnswerTheDocumentedCodes) {
    DeviceSourceTables tables(8000, RepeatingConverters());
    PatternSource source({1});
    std::lock_guard lock(tables.Mutex());
    EXPECT_EQ(tables.Attach(DeviceSourceTables::kSpeaker, nullptr), Result::InvalidArgument);
    EXPECT_EQ(tables.Attach(3, &source), Result::InvalidArgument);
    EXPECT_EQ(tables.Detach(DeviceSourceTables::kSpeaker, source.GetId()), Result::NotAvailable);
    EXPECT_TRUE(tables.AllEmpty());
    ASSERT_EQ(tables.Attach(DeviceSourceTables::kSpeaker, &source), Result::Ok);
    ASSERT_EQ(tables.Attach(DeviceSourceTables::kMicrophone, &source), Result::Ok);
    EXPECT_EQ(tables.Detach(DeviceSourceTables::kSpeaker, source.GetId()), Result::Ok);
    EXPECT_FALSE(tables.AllEmpty());
    EXPECT_EQ(tables.Detach(DeviceSourceTables::kMicrophone, source.GetId()), Result::Ok);
    EXPECT_TRUE(tables.AllEmpty());
    EXPECT_EQ(tables.Detach(7, source.GetId()), Result::NotAvailable);
}

}  // namespace
}  // namespace CrvMedia
