#include "media/rtp/rtp_port_manager.h"

#include <gtest/gtest.h>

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
