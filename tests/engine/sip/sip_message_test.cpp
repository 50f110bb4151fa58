#include <gtest/gtest.h>

#include <string>

#include "support/manager_harness.h"
#include "support/sip_peers.h"
#include "support/sip_wire.h"
#include "tshark_capture.h"

namespace {

using namespace std::chrono_literals;

TEST(SipMessageTest, PlainTextInACallReachesTheClientAndHtmlDoesNot) {
    ManagerHarness engine;
    const auto port = static_cast<std::uint16_t>(engine.manager().sipPort());
    RingovaTest::TsharkCapture capture("udp port " + std::to_string(port),
                                       TestDirectory("sip-messages") + "/sip.pcapng");
    const auto user = engine.AddUser("alice", "pw", "127.0.0.1:9");
    engine.manager().addUserCodec(user, 0);
    SippPeer caller("messages", "uac-messages.xml", port, "alice");
    const auto created = engine.WaitFor("CallCreated", 5s);
    ASSERT_TRUE(created);
    const auto call = static_cast<std::int32_t>(created->numbers.at(1));
    ASSERT_EQ(engine.manager().callAccept(call), Result::Ok);

    const auto text = engine.WaitFor("CallRecvText", 5s);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->numbers.at(0), call);
    EXPECT_EQ(text->texts.at(0), "Room 4, at 10:30 - bring \"the\" notes\r\n");
    ASSERT_TRUE(engine.WaitFor("CallHangup", 5s)) << "the caller hangs up after its messages";
    EXPECT_EQ(caller.Wait(10s), 0) << caller.Messages();
    EXPECT_FALSE(engine.WaitFor("CallRecvText", 0ms)) << "the HTML message reached the client";

    // Both messages, the call around them and an OPTIONS answer are
    // dissected as well formed.
    const std::string options = OptionsReply(port, 2s);
    EXPECT_EQ(options.rfind("SIP/2.0 200", 0), 0u) << options;
    capture.Stop();
    EXPECT_EQ(capture.Faults(), std::vector<std::string>{});
}

}  // namespace
