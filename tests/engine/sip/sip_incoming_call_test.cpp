#include <gtest/gtest.h>

#include "support/manager_harness.h"
#include "support/sip_peers.h"

namespace {

using namespace std::chrono_literals;

class SipIncomingCallTest : public ::testing::Test {
  protected:
    std::string Name() const {
        return ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    std::int32_t Callee(ManagerHarness& engine, std::vector<std::int32_t> codecs) {
        engine.manager().setSdpText(SipManager::SdpText::Username, "ringova");
        engine.manager().setSdpText(SipManager::SdpText::SessionName, "call");
        engine.manager().setSdpAddress(SipManager::SdpAddress::Origin, 0x7f000001);
        engine.manager().setSdpAddress(SipManager::SdpAddress::Connection, 0x7f000001);
        const auto user = engine.AddUser("alice", "alice-secret", "127.0.0.1:9");
        for (auto codec : codecs) engine.manager().addUserCodec(user, codec);
        return user;
    }

    std::uint16_t Port(ManagerHarness& engine) {
        return static_cast<std::uint16_t>(engine.manager().sipPort());
    }
};

TEST_F(SipIncomingCallTest, RingAcceptAndThePeersBye) {
    ManagerHarness engine;
    const auto user = Callee(engine, {0, 6, 29});
    SippPeer caller(Name(), "uac-call.xml", Port(engine), "alice");

    const auto created = engine.WaitFor("CallCreated", 5s);
    ASSERT_TRUE(created);
    const auto call = static_cast<std::int32_t>(created->numbers.at(1));
    EXPECT_EQ(created->numbers.at(0), user);
    EXPECT_EQ(created->texts.at(0).rfind("bob@127.0.0.1", 0), 0u) << created->texts.at(0);
    const auto negotiated = engine.WaitFor("CallCodecNegotiated", 1s);
    ASSERT_TRUE(negotiated);
    EXPECT_EQ(negotiated->numbers, (std::vector<std::int64_t>{call, 6})) << "the offer's order";

    EXPECT_EQ(engine.manager().callRinging(call), Result::Ok);
    EXPECT_EQ(engine.manager().callAccept(call), Result::Ok);
    const auto accepted = engine.WaitFor("CallAccept", 1s);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->numbers, (std::vector<std::int64_t>{call, 0, 0})) << "we answered";
    EXPECT_EQ(engine.manager().callAccept(call), Result::NotAvailable) << "already connected";

    const auto hangup = engine.WaitFor("CallHangup", 5s);
    ASSERT_TRUE(hangup);
    EXPECT_EQ(hangup->numbers, (std::vector<std::int64_t>{call, 16}));
    EXPECT_EQ(caller.Wait(10s), 0) << caller.Messages();

    // Our answer lists the chosen codec and telephone-event only.
    const std::string messages = caller.Messages();
    EXPECT_NE(messages.find("SIP/2.0 180"), std::string::npos) << messages;
    EXPECT_NE(messages.find("m=audio " + std::to_string(engine.rtpBase()) + " RTP/AVP 8 101"),
              std::string::npos)
        << messages;
}

TEST_F(SipIncomingCallTest, RejectAnswersBusy) {
    ManagerHarness engine;
    Callee(engine, {0});
    SippPeer caller(Name(), "uac-invite-busy.xml", Port(engine), "alice");
    const auto created = engine.WaitFor("CallCreated", 5s);
    ASSERT_TRUE(created);
    const auto call = static_cast<std::int32_t>(created->numbers.at(1));
    EXPECT_EQ(engine.manager().callReject(call), Result::Ok);
    EXPECT_EQ(engine.manager().callReject(call), Result::NotAvailable) << "the call is gone";
    EXPECT_EQ(caller.Wait(10s), 0) << caller.Messages();
}

TEST_F(SipIncomingCallTest, OfferWithoutCommonCodecIsRefused415) {
    ManagerHarness engine;
    Callee(engine, {16});  // G.729 only; the caller offers PCMA and PCMU
    SippPeer caller(Name(), "uac-call.xml", Port(engine), "alice");
    const auto created = engine.WaitFor("CallCreated", 5s);
    ASSERT_TRUE(created);
    const auto rejected = engine.WaitFor("CallReject", 1s);
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->numbers, (std::vector<std::int64_t>{created->numbers.at(1), 79}));
    EXPECT_FALSE(engine.WaitFor("CallCodecNegotiated", 100ms));
    caller.Wait(10s);  // the scenario expects an answer, so it fails
    EXPECT_NE(caller.Messages().find("SIP/2.0 415"), std::string::npos) << caller.Messages();
}

TEST_F(SipIncomingCallTest, OfferWithAnUnusableAddressIsRefused488) {
    ManagerHarness engine;
    Callee(engine, {0});
    SippPeer caller(Name(), "uac-invite-unusable-address.xml", Port(engine), "alice");
    const auto created = engine.WaitFor("CallCreated", 5s);
    ASSERT_TRUE(created);
    const auto call = static_cast<std::int32_t>(created->numbers.at(1));
    const auto rejected = engine.WaitFor("CallReject", 1s);
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->numbers, (std::vector<std::int64_t>{call, 127}));
    EXPECT_EQ(engine.manager().callAccept(call), Result::NotAvailable) << "nothing left to accept";
    EXPECT_EQ(caller.Wait(10s), 0) << caller.Messages();
    EXPECT_FALSE(engine.WaitFor("CallAccept", 100ms));
}

}  // namespace
