// The calls' RTP ports: the pool starts at the port the client set, so two
// engines on one host do not collide, and a call that cannot bind a port
// fails with a cause instead of connecting silent.

#include <gtest/gtest.h>

#include "held_udp_port.h"
#include "support/manager_harness.h"
#include "support/sip_peers.h"

namespace {

using namespace std::chrono_literals;

std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::int32_t AddUser(ManagerHarness& engine, const std::string& name, const std::string& proxy) {
    return AddLoopbackUser(engine, name, proxy, {0, 29});
}

// Sends a digit from one side and expects the other to report it.
void ExpectDigitArrives(ManagerHarness& from, std::int32_t fromCall, ManagerHarness& to,
                        std::int32_t toCall, std::int32_t digit) {
    ASSERT_EQ(from.manager().callSendDtmf(fromCall, digit), Result::Ok);
    const auto received = to.WaitFor("CallRecvDTMF", 3s);
    ASSERT_TRUE(received) << "digit " << digit;
    EXPECT_EQ(received->numbers, (std::vector<std::int64_t>{toCall, digit}));
}

// Alice's engine calls bob's, bob answers, and media runs both ways: each
// side's telephone event reaches the other. Checks run between the answer
// and the media through `whileConnected`.
template <typename Check>
void CallWithMediaBothWays(ManagerHarness& alice, ManagerHarness& bob, Check whileConnected) {
    const auto aliceUser =
        AddUser(alice, "alice", "127.0.0.1:" + std::to_string(bob.manager().sipPort()));
    AddUser(bob, "bob", "127.0.0.1:9");
    std::int32_t aliceCall = -1;
    ASSERT_EQ(alice.manager().callCreate(aliceUser, "bob", &aliceCall), Result::Ok);
    const auto offered = bob.WaitFor("CallCreated", 5s);
    ASSERT_TRUE(offered);
    const auto bobCall = static_cast<std::int32_t>(offered->numbers.at(1));
    ASSERT_EQ(bob.manager().callAccept(bobCall), Result::Ok);
    ASSERT_TRUE(alice.WaitFor("CallAccept", 5s));
    whileConnected();
    ExpectDigitArrives(alice, aliceCall, bob, bobCall, 3);
    ExpectDigitArrives(bob, bobCall, alice, aliceCall, 7);
    EXPECT_EQ(alice.manager().callHangup(aliceCall), Result::Ok);
    EXPECT_TRUE(bob.WaitFor("CallHangup", 5s));
}

TEST(SipRtpPortTest, TwoEnginesWithTheirOwnRtpPortsCallEachOther) {
    // Each harness sets its engine's RTP port to one of its own.
    ManagerHarness alice;
    ManagerHarness bob;
    ASSERT_NE(alice.rtpBase(), bob.rtpBase());
    CallWithMediaBothWays(alice, bob, [&] {
        EXPECT_TRUE(UdpPortInUse(alice.rtpBase())) << "alice's media is on her port";
        EXPECT_TRUE(UdpPortInUse(bob.rtpBase())) << "bob's media is on his port";
    });
}

TEST(SipRtpPortTest, ACallWithNoBindablePortFailsInsteadOfConnectingSilent) {
    // The pool's only slot (65534, 65535) is held by another program.
    RingovaTest::HeldUdpPort held(65534);
    ASSERT_TRUE(held.Bound());
    ManagerHarness engine;
    engine.manager().setRtpAudioPort(65534);
    AddUser(engine, "alice", "127.0.0.1:9");
    SippPeer caller(TestName(), "uac-invite-unavailable.xml",
                    static_cast<std::uint16_t>(engine.manager().sipPort()), "alice");
    if (const auto created = engine.WaitFor("CallCreated", 2s)) {
        const auto call = static_cast<std::int32_t>(created->numbers.at(1));
        EXPECT_EQ(engine.manager().callAccept(call), Result::NotAvailable);
        const auto failure = engine.WaitFor("CallFailure", 1s);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->numbers, (std::vector<std::int64_t>{call, 47}));
    }
    EXPECT_EQ(caller.Wait(10s), 0) << "the caller is refused\n" << caller.Messages();
    EXPECT_FALSE(engine.WaitFor("CallAccept", 100ms));
}

TEST(SipRtpPortTest, AHeldBasePairIsSkippedForTheNextOne) {
    const std::uint16_t base = FreeRtpBase();
    RingovaTest::HeldUdpPort rtp(base);
    RingovaTest::HeldUdpPort rtcp(base + 1);
    ASSERT_TRUE(rtp.Bound() && rtcp.Bound());
    ManagerHarness alice;
    ManagerHarness bob;
    alice.manager().setRtpAudioPort(base);
    CallWithMediaBothWays(
        alice, bob, [&] { EXPECT_TRUE(UdpPortInUse(base + 2)) << "the call took the next pair"; });
}

}  // namespace
