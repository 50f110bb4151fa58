#include "media/media_source_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "test_sources.h"

namespace CrvMedia {
namespace {

using RingovaTest::OneShotSound;
using RingovaTest::PatternSource;
using RingovaTest::RepeatingConverters;

int16_t MixOf(const std::vector<int16_t>& inputs, int16_t already = 0) {
    std::vector<std::unique_ptr<PatternSource>> sources;
    MediaSourceTable table;
    for (int16_t input : inputs) {
        sources.push_back(std::make_unique<PatternSource>(std::vector<int16_t>{input}));
        EXPECT_EQ(table.Attach(sources.back().get(), 8000, RepeatingConverters()), Result::Ok);
    }
    std::vector<int16_t> buffer(128, already);
    table.MixInto(buffer.data(), 128);
    for (int16_t sample : buffer) EXPECT_EQ(sample, buffer[0]);
    return buffer[0];
}

TEST(MediaSourceTableTest, PowerWeightedMixOfSamples) {
    struct Case {
        std::vector<int16_t> inputs;
        int16_t already;
        int16_t mixed;
    };
    const Case cases[] = {
        {{1000, -1000}, 0, 0},      {{1000, 0}, 0, 1000},     {{1000, 3000}, 0, 2500},
        {{-1000, -3000}, 0, -2500}, {{0, 0, 0}, 0, 0},        {{500, 500, 500}, 0, 500},
        {{1000}, 3000, 2500},  // the sample already in the buffer weighs in
        {{0}, -1234, -1234},        {{32767, -32768}, 0, -1}, {{1, 2}, 0, 1},  // 5 / 3, truncated
        {{-1, -2}, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MixOf(c.inputs, c.already), c.mixed)
            << testing::PrintToString(c.inputs) << " over " << c.already;
    }
}

TEST(MediaSourceTableTest, SixteenFullScaleSourcesDoNotOverflow) {
    EXPECT_EQ(MixOf(std::vector<int16_t>(16, 32767), 32767), 32767);
    EXPECT_EQ(MixOf(std::vector<int16_t>(16, -32768), -32768), -32768);
    std::vector<int16_t> mixed(16, -32768);
    mixed[0] = 32767;
    // (-15 * 2^30 + 32767^2) / (15 * 32768 + 32767), truncated
    EXPECT_EQ(MixOf(mixed), -28672);
}

TEST(MediaSourceTableTest, SingleSourcePassesUnchanged) {
    std::vector<int16_t> pattern(128);
    for (int i = 0; i < 128; ++i) pattern[i] = static_cast<int16_t>(i * 517 - 32768);
    PatternSource source(pattern);
    MediaSourceTable table;
    ASSERT_EQ(table.Attach(&source, 8000, RepeatingConverters()), Result::Ok);
    std::vector<int16_t> buffer(128, 0);
    table.MixInto(buffer.data(), 128);
    EXPECT_EQ(buffer, pattern);
}

TEST(MediaSourceTableTest, SeventeenthAttachIsRefused) {
    std::vector<std::unique_ptr<PatternSource>> sources;
    MediaSourceTable table;
    for (int i = 0; i < 17; ++i) {
        sources.push_back(
            std::make_unique<PatternSource>(std::vector<int16_t>{static_cast<int16_t>(i)}));
    }
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(table.Attach(sources[i].get(), 8000, RepeatingConverters()), Result::Ok);
    EXPECT_EQ(table.Attach(sources[16].get(), 8000, RepeatingConverters()), Result::NotAvailable);
    EXPECT_EQ(table.Count(), 16);
    EXPECT_FALSE(table.Contains(sources[16]->GetId()));
    EXPECT_EQ(table.Attach(nullptr, 8000, RepeatingConverters()), Result::InvalidArgument);
}

TEST(MediaSourceTableTest, DetachKeepsTheOthersInOrder) {
    PatternSource a({1}), b({2}), c({3});
    MediaSourceTable table;
    for (PatternSource* s : {&a, &b, &c}) table.Attach(s, 8000, RepeatingConverters());
    EXPECT_EQ(table.Detach(b.GetId()), Result::Ok);
    EXPECT_EQ(table.Detach(b.GetId()), Result::NotAvailable);
    EXPECT_EQ(table.Count(), 2);
    EXPECT_TRUE(table.Contains(a.GetId()));
    EXPECT_TRUE(table.Contains(c.GetId()));
    int16_t buffer[4] = {};
    table.MixInto(buffer, 4);
    EXPECT_EQ(buffer[0], 2);  // (1 + 9) / (1 + 3)
    EXPECT_EQ(b.reads, 0);
}

TEST(MediaSourceTableTest, EndedSoundIsDetachedAfterTheMix) {
    PatternSource call({1000});
    OneShotSound ring(3000, 200);
    MediaSourceTable table;
    table.Attach(&call, 8000, RepeatingConverters());
    table.Attach(&ring, 8000, RepeatingConverters());
    std::vector<int16_t> buffer(128, 0);
    table.MixInto(buffer.data(), 128);
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(buffer[127], 2500);
    std::fill(buffer.begin(), buffer.end(), 0);
    table.MixInto(buffer.data(), 128);  // the sound runs out after 72 samples
    EXPECT_EQ(buffer[71], 2500);
    EXPECT_EQ(buffer[72], 1000);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_FALSE(table.Contains(ring.GetId()));
}

TEST(MediaSourceTableTest, LongBuffersAreMixedInChunks) {
    PatternSource a({1000}), b({3000});
    MediaSourceTable table;
    table.Attach(&a, 8000, RepeatingConverters());
    table.Attach(&b, 8000, RepeatingConverters());
    std::vector<int16_t> buffer(MediaStreamContainer::kMaxSamples * 2 + 5, 0);
    table.MixInto(buffer.data(), static_cast<int32_t>(buffer.size()));
    for (int16_t sample : buffer) ASSERT_EQ(sample, 2500);
}

TEST(MediaSourceTableTest, CapturedAudioReachesEverySource) {
    PatternSource a({0}), b({0});
    MediaSourceTable table;
    table.Attach(&a, 8000, RepeatingConverters());
    table.Attach(&b, 8000, RepeatingConverters());
    const std::vector<int16_t> captured = {5, -6, 7, -8};
    table.WriteToAll(captured.data(), 4);
    EXPECT_EQ(a.written, captured);
    EXPECT_EQ(b.written, captured);
}

}  // namespace
}  // namespace CrvMedia
