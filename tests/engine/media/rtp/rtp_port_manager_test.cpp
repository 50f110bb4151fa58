#include "media/rtp/rtp_port_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "held_udp_port.h"

using CrvAudio::RtpPortManager;

TEST(RtpPortManager, HandsOutEvenPortsUntilExhaustedThenReusesTheLowestReleased) {
    RtpPortManager manager(8000, 128);
    for (uint16_t slot = 0; slot < 128; ++slot) EXPECT_EQ(manager.Allocate(), 8000 + 2 * slot);
    EXPECT_EQ(manager.Allocate(), 0);

    manager.Release(8010);
    manager.Release(8002);
    EXPECT_EQ(manager.Allocate(), 8002);
    EXPECT_EQ(manager.Allocate(), 8010);
    EXPECT_EQ(manager.Allocate(), 0);
}

TEST(RtpPortManager, IgnoresPortsThatAreNotItsSlots) {
    RtpPortManager manager(8000, 2);
    EXPECT_EQ(manager.Allocate(), 8000);
    EXPECT_EQ(manager.Allocate(), 8002);
    // Below, past the end, and an RTCP port (odd) of a slot in use.
    for (uint16_t port : {7998, 8004, 8001, 8003}) manager.Release(port);
    EXPECT_EQ(manager.Allocate(), 0);
}

TEST(RtpPortManager, ARangeBeyondThePortSpaceHasNoSlots) {
    EXPECT_EQ(RtpPortManager(65500, 40).Allocate(), 0);
    EXPECT_EQ(RtpPortManager(65534, 1).Allocate(), 65534);
}

namespace {}  // namespace

TEST(RtpPortManager, SkipsASlotWhoseRtpOrRtcpPortAnotherSocketHolds) {
    constexpr uint16_t kBase = 31500;
    struct Case {
        const char* name;
        std::vector<uint16_t> held;
        uint16_t expected;
    };
    const Case cases[] = {
        {"nothing held", {}, kBase},
        {"the RTP port", {kBase}, kBase + 2},
        {"the RTCP port", {kBase + 1}, kBase + 2},
        {"both, and the next slot's RTCP", {kBase, kBase + 1, kBase + 3}, kBase + 4},
        {"every slot", {kBase, kBase + 3, kBase + 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<RingovaTest::HeldUdpPort>> held;
        for (uint16_t port : c.held) {
            held.push_back(std::make_unique<RingovaTest::HeldUdpPort>(port));
            ASSERT_TRUE(held.back()->Bound());
        }
        RtpPortManager manager(kBase, 3);
        EXPECT_EQ(manager.Allocate(), c.expected);
    }
}

TEST(RtpPortManager, ASkippedSlotIsHandedOutOnceItsPortIsFreed) {
    constexpr uint16_t kBase = 31520;
    RtpPortManager manager(kBase, 2);
    {
        RingovaTest::HeldUdpPort other(kBase);
        ASSERT_TRUE(other.Bound());
        EXPECT_EQ(manager.Allocate(), kBase + 2);
        EXPECT_EQ(manager.Allocate(), 0);
    }
    EXPECT_EQ(manager.Allocate(), kBase);
}
