#include <gtest/gtest.h>

#include <string>

#include "support/manager_harness.h"
#include "support/sip_wire.h"

namespace {

using namespace std::chrono_literals;

TEST(SipTransferTest, ReferOutsideAnyCallIsRefusedAndDialsNothing) {
    ManagerHarness engine;
    const auto port = static_cast<std::uint16_t>(engine.manager().sipPort());
    ASSERT_GE(engine.AddUser("alice", "pw", "127.0.0.1:9", "127.0.0.1"), 0);
    const UdpWire stranger;
    const UdpWire target;
    const std::string local = "127.0.0.1:" + std::to_string(stranger.port());
    stranger.Send(port, "REFER sip:alice@127.0.0.1:" + std::to_string(port) +
                            " SIP/2.0\r\n"
                            "Via: SIP/2.0/UDP " +
                            local +
                            ";branch=z9hG4bKstranger\r\n"
                            "From: <sip:mallory@127.0.0.1>;tag=m1\r\n"
                            "To: <sip:alice@127.0.0.1>\r\n"
                            "Call-ID: stranger-refer@127.0.0.1\r\nCSeq: 1 REFER\r\n"
                            "Max-Forwards: 70\r\nContact: <sip:mallory@" +
                            local +
                            ">\r\n"
                            "Refer-To: <sip:900@127.0.0.1:" +
                            std::to_string(target.port()) +
                            ">\r\n"
                            "Content-Length: 0\r\n\r\n");
    // Refused before any subscription exists: 405, as REFER is accepted
    // only inside a call.
    const std::string reply = stranger.Receive(2s);
    EXPECT_EQ(reply.rfind("SIP/2.0 405", 0), 0u) << reply;
    EXPECT_EQ(HeaderValue(reply, "Allow").find("REFER"), std::string::npos) << reply;
    EXPECT_EQ(target.Receive(1500ms), "") << "the phone dialled for a stranger";
    EXPECT_EQ(stranger.Receive(100ms), "") << "no subscription may follow a refusal";
    EXPECT_FALSE(engine.WaitFor("CallTransfer", 0ms));
    EXPECT_FALSE(engine.WaitFor("CallCreate", 0ms));
}

}  // namespace
