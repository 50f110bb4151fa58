#include "media/rtp/dtmf_sender.h"

#include <gtest/gtest.h>

#include <vector>

using CrvMedia::DtmfSender;

namespace {

struct Sent {
    int32_t atMs;
    DtmfSender::Packet packet;
};

// Runs the sender at every send step (every stepMs) for a while.
std::vector<Sent> Drive(DtmfSender& sender, int32_t stepMs, int32_t forMs) {
    std::vector<Sent> sent;
    for (int32_t now = 1000; now < 1000 + forMs; now += stepMs) {
        if (auto packet = sender.Next(now)) sent.push_back({now, *packet});
    }
    return sent;
}

uint16_t Duration(const DtmfSender::Packet& p) { return static_cast<uint16_t>(p.payload[2] << 8 | p.payload[3]); }

}  // namespace

TEST(DtmfSender, OneDigitIsFourPacketsFortyMillisecondsApartEndingWithTheEndBit) {
    struct Case {
        uint32_t clockRate;
        int32_t stepMs;
        int32_t durationMs;
        uint16_t step;
    };
    for (const Case c : {Case{8000, 20, 100, 200}, Case{8000, 10, 250, 500}, Case{16000, 20, 100, 400}}) {
        DtmfSender sender(c.clockRate);
        ASSERT_EQ(sender.Enqueue(11, c.durationMs), Result::Ok);
        const std::vector<Sent> sent = Drive(sender, c.stepMs, 400);
        ASSERT_EQ(sent.size(), 4u) << c.clockRate << "/" << c.stepMs;
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(sent[i].packet.payload[0], 11);
            EXPECT_EQ(sent[i].packet.payload[1], i == 3 ? 0x8A : 0x0A);
            EXPECT_EQ(Duration(sent[i].packet), c.step * i);
            EXPECT_EQ(sent[i].packet.start, i == 0);
            if (i > 0) {
                EXPECT_EQ(sent[i].atMs - sent[i - 1].atMs, 40);
            }
        }
    }
}

TEST(DtmfSender, QueuedDigitsFollowOneAnotherAndBadRequestsAreRefused) {
    DtmfSender sender(8000);
    EXPECT_EQ(sender.Enqueue(16, 100), Result::InvalidArgument);
    EXPECT_EQ(sender.Enqueue(1, 0), Result::InvalidArgument);
    ASSERT_EQ(sender.Enqueue(1, 100), Result::Ok);
    ASSERT_EQ(sender.Enqueue(2, 100), Result::Ok);
    const std::vector<Sent> sent = Drive(sender, 20, 1000);
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent[3].packet.payload[0], 1);
    EXPECT_EQ(sent[4].packet.payload[0], 2);
    EXPECT_TRUE(sent[4].packet.start);

    ASSERT_EQ(sender.Enqueue(3, 100), Result::Ok);
    sender.Clear();
    EXPECT_TRUE(Drive(sender, 20, 200).empty());
}
