#include "audio_level_accumulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace CrvMedia {
namespace {

TEST(AudioLevelAccumulatorTest, MovesAFifthOfTheWayTowardsEachBuffersPeak) {
    struct Step {
        std::int16_t peak;
        double level;
        double db;
    };
    // A full-scale buffer closes 20 % of the distance to 0 dB per buffer;
    // the negative full scale counts as full scale; silence decays by 20 %.
    const Step steps[] = {
        {32767, 0.2, -13.979},
        {32767, 0.36, -8.874},
        {-32768, 0.488, -6.232},
        {0, 0.3904, -8.170},
    };
    AudioLevelAccumulator meter;
    EXPECT_EQ(meter.LevelDb(), AudioLevelAccumulator::kSilenceDb);
    for (const Step& step : steps) {
        std::vector<std::int16_t> buffer(128, 0);
        buffer[77] = step.peak;
        meter.Measure(buffer.data(), buffer.size());
        EXPECT_NEAR(meter.Level(), step.level, 1e-9);
        EXPECT_NEAR(meter.LevelDb(), step.db, 1e-3);
    }
}

TEST(AudioLevelAccumulatorTest, SilenceAndResetReportTheFloor) {
    AudioLevelAccumulator meter;
    std::vector<std::int16_t> buffer(128, 0);
    buffer[0] = 10;
    meter.Measure(buffer.data(), buffer.size());
    EXPECT_NEAR(meter.LevelDb(), 20.0 * std::log10(0.2 * 10 / 32767.0), 1e-6);
    buffer[0] = 0;
    for (int i = 0; i < 200; ++i) {
        meter.Measure(buffer.data(), buffer.size());
    }
    EXPECT_EQ(meter.LevelDb(), AudioLevelAccumulator::kSilenceDb);

    buffer[0] = 20000;
    meter.Measure(buffer.data(), buffer.size());
    meter.Reset();
    EXPECT_EQ(meter.LevelDb(), AudioLevelAccumulator::kSilenceDb);
}

}  // namespace
}  // namespace CrvMedia
