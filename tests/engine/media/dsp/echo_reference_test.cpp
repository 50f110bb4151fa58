#include "echo_reference.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace CrvMedia {
namespace {

TEST(EchoReferenceTest, SizesTheRingFromTheMeanLatency) {
    struct Case {
        double input;
        double output;
        int rate;
        std::size_t delay;
        std::size_t capacity;
    };
    const Case cases[] = {
        {0.05, 0.05, 8000, 400, 512},    // suggested latency of 50 ms
        {0.1, 0.1, 8000, 800, 1024},     // suggested latency of 100 ms
        {0.032, 0.032, 8000, 256, 512},  // a delay that is a power of two needs the next one up
        {0.0105, 0.0232, 16000, 269, 512},
        {0.1, 0.1, 32000, 3200, 4096},
        // Below one device buffer the ring still has to take a whole buffer.
        {0.005, 0.005, 8000, 40, 128},
        {0.0, 0.0, 8000, 0, 128},
    };
    for (const Case& c : cases) {
        EchoReference reference;
        EXPECT_TRUE(reference.Configure(c.input, c.output, c.rate, 128));
        EXPECT_EQ(reference.DelaySamples(), c.delay) << c.input << " " << c.output << " " << c.rate;
        EXPECT_EQ(reference.CapacitySamples(), c.capacity)
            << c.input << " " << c.output << " " << c.rate;
    }
}

TEST(EchoReferenceTest, IsMadeAgainOnlyWhenTheDelayChanges) {
    EchoReference reference;
    ASSERT_TRUE(reference.Configure(0.05, 0.05, 8000, 128));
    std::vector<std::int16_t> played(128, 7);
    ASSERT_TRUE(reference.Append(played.data(), played.size()));
    // Latencies that round to the same delay keep the ring and its content.
    EXPECT_FALSE(reference.Configure(0.0501, 0.0499, 8000, 128));
    EXPECT_TRUE(reference.Configure(0.06, 0.05, 8000, 128));
    std::vector<std::int16_t> out(128);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(reference.Append(played.data(), played.size()));
    }
    EXPECT_TRUE(reference.Take(out.data(), out.size()));
}

TEST(EchoReferenceTest, LagsByTheDelayAndDropsWhatDoesNotFit) {
    EchoReference reference;
    reference.Configure(0.05, 0.05, 8000, 128);  // delay 400, ring of 512
    std::vector<std::int16_t> buffer(128);
    std::vector<std::int16_t> far(128);
    int next = 0;
    int taken = 0;
    for (int callback = 0; callback < 40; ++callback) {
        if (reference.Take(far.data(), far.size())) {
            // Played four buffers (512 samples, the delay rounded up to whole
            // buffers) before this one.
            EXPECT_EQ(far[0], (callback - 4) * 128) << callback;
            ++taken;
        } else {
            EXPECT_LT(callback, 4);
        }
        std::iota(buffer.begin(), buffer.end(), static_cast<std::int16_t>(next));
        next += 128;
        ASSERT_TRUE(reference.Append(buffer.data(), buffer.size())) << callback;
    }
    EXPECT_EQ(taken, 36);
    // With the input side stalled the ring fills and played buffers are dropped.
    EXPECT_FALSE(reference.Append(buffer.data(), buffer.size()));
    reference.Clear();
    EXPECT_FALSE(reference.Take(far.data(), far.size()));
}

}  // namespace
}  // namespace CrvMedia
