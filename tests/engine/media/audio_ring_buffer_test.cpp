#include "media/audio_ring_buffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

namespace CrvMedia {
namespace {

TEST(AudioRingBufferTest, CapacityIsRoundedUpToAPowerOfTwo) {
    EXPECT_EQ(AudioRingBuffer(2048).Capacity(), 2048u);
    EXPECT_EQ(AudioRingBuffer(1500).Capacity(), 2048u);
    EXPECT_EQ(AudioRingBuffer(1).Capacity(), 1u);
    EXPECT_THROW(AudioRingBuffer(0), std::invalid_argument);
}

TEST(AudioRingBufferTest, WritesWhatFitsAndReadsWhatIsThereAcrossTheWrap) {
    AudioRingBuffer ring(16);
    std::vector<uint8_t> data(40);
    std::iota(data.begin(), data.end(), uint8_t{0});
    EXPECT_EQ(ring.Write(data.data(), 12), 12u);
    std::vector<uint8_t> out(40, 0xFF);
    EXPECT_EQ(ring.Read(out.data(), 10), 10u);
    // 2 bytes left; 14 free; the next write wraps and is cut to what fits.
    EXPECT_EQ(ring.Free(), 14u);
    EXPECT_EQ(ring.Write(data.data() + 12, 20), 14u);
    EXPECT_EQ(ring.Available(), 16u);
    EXPECT_EQ(ring.Write(data.data(), 1), 0u);
    EXPECT_EQ(ring.Read(out.data(), 40), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 10 + i);
    EXPECT_EQ(ring.Read(out.data(), 4), 0u);
    ring.Write(data.data(), 5);
    ring.Flush();
    EXPECT_EQ(ring.Available(), 0u);
    EXPECT_EQ(ring.Free(), 16u);
}

// A producer and a consumer thread, as an RTP source and the device callback:
// every byte comes through once and in order.
TEST(AudioRingBufferTest, ProducerAndConsumerThreadsKeepTheStreamIntact) {
    AudioRingBuffer ring(2048);
    constexpr uint32_t kTotal = 1 << 20;
    std::thread producer([&ring] {
        uint8_t chunk[320];
        uint32_t sent = 0;
        while (sent < kTotal) {
            const uint32_t n = std::min<uint32_t>(sizeof chunk, kTotal - sent);
            for (uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>((sent + i) * 7);
            const uint32_t written = ring.Write(chunk, n);
            sent += written;
            if (written < n) std::this_thread::yield();
        }
    });
    uint32_t received = 0;
    bool intact = true;
    uint8_t chunk[256];
    while (received < kTotal) {
        const uint32_t n = ring.Read(chunk, sizeof chunk);
        for (uint32_t i = 0; i < n; ++i)
            intact &= chunk[i] == static_cast<uint8_t>((received + i) * 7);
        received += n;
        if (n == 0) std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(intact);
}

}  // namespace
}  // namespace CrvMedia
