#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>

#include "support/manager_harness.h"
#include "support/sip_peers.h"
#include "support/sip_wire.h"
#include "tshark_capture.h"

namespace {

using namespace std::chrono_literals;

// A transferee's final NOTIFY and what the engine makes of it.
struct NotifyOutcome {
    const char* name;
    const char* sipfrag;
    const char* outcome;
    std::vector<std::int64_t> numbers;  // after the call id
    bool succeeds;
};
const NotifyOutcome kNotifyOutcomes[] = {
    {"succeeded", "SIP/2.0 200 OK", "CallTransferSucceeded", {}, true},
    {"busy-target", "SIP/2.0 486 Busy Here", "CallTransferFailure", {17}, false},
    {"still-trying", "SIP/2.0 180 Ringing", "CallTransferFailure", {31}, false},
};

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

TEST(SipTransferTest, AnInviteReplacingNoCallOfOursIsRefusedAndNotAnswered) {
    // Taking a call over answers it unasked: only a dialog the engine is in
    // may be named.
    ManagerHarness engine;
    const auto port = static_cast<std::uint16_t>(engine.manager().sipPort());
    ASSERT_GE(AddLoopbackUser(engine, "alice", "127.0.0.1:9", {0}), 0);
    const UdpWire stranger;
    const std::string local = "127.0.0.1:" + std::to_string(stranger.port());
    const std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
        "m=audio 40000 RTP/AVP 0\r\n";
    stranger.Send(port, "INVITE sip:alice@127.0.0.1:" + std::to_string(port) +
                            " SIP/2.0\r\n"
                            "Via: SIP/2.0/UDP " +
                            local +
                            ";branch=z9hG4bKreplacer\r\n"
                            "From: <sip:mallory@127.0.0.1>;tag=m1\r\n"
                            "To: <sip:alice@127.0.0.1>\r\n"
                            "Call-ID: replacer@127.0.0.1\r\nCSeq: 1 INVITE\r\n"
                            "Max-Forwards: 70\r\nContact: <sip:mallory@" +
                            local +
                            ">\r\n"
                            "Replaces: someone-elses-call;to-tag=a1;from-tag=b2\r\n"
                            "Content-Type: application/sdp\r\n"
                            "Content-Length: " +
                            std::to_string(sdp.size()) + "\r\n\r\n" + sdp);
    std::string reply = stranger.Receive(2s);
    while (reply.rfind("SIP/2.0 1", 0) == 0) reply = stranger.Receive(2s);
    EXPECT_EQ(reply.rfind("SIP/2.0 481", 0), 0u) << reply;
    EXPECT_FALSE(engine.WaitFor("CallCreated", 500ms));
    EXPECT_FALSE(engine.WaitFor("CallAccept", 0ms));
}

TEST(SipTransferTest, BlindTransferReportsTheOutcomeOfTheTransfereesNotify) {
    for (const auto& c : kNotifyOutcomes) {
        SCOPED_TRACE(c.name);
        const bool endsTheCall = c.succeeds;
        SippPeer transferee(std::string("transfer-") + c.name, "uas-transferee.xml", 0, "", 1,
                            {"-key", "sipfrag", c.sipfrag});
        ManagerHarness engine;
        const std::string host = "127.0.0.1:" + std::to_string(transferee.port());
        const auto user = engine.AddUser("alice", "pw", host);
        engine.manager().addUserCodec(user, 0);
        std::int32_t call = -1;
        ASSERT_EQ(engine.manager().callCreate(user, "bob", &call), Result::Ok);
        ASSERT_TRUE(engine.WaitFor("CallAccept", 5s));

        EXPECT_EQ(engine.manager().unattendedTransfer(call + 1000, "200"), Result::NotAvailable)
            << "no such call";
        EXPECT_EQ(engine.manager().unattendedTransfer(call, ""), Result::NotAvailable)
            << "no target";
        ASSERT_EQ(engine.manager().unattendedTransfer(call, "200"), Result::Ok);
        EXPECT_EQ(engine.manager().unattendedTransfer(call, "201"), Result::NotAvailable)
            << "already transferring";
        const auto outcome = engine.WaitFor(c.outcome, 5s);
        ASSERT_TRUE(outcome);
        std::vector<std::int64_t> expected{call};
        expected.insert(expected.end(), c.numbers.begin(), c.numbers.end());
        EXPECT_EQ(outcome->numbers, expected);
        const auto hangup = engine.WaitFor("CallHangup", endsTheCall ? 2s : 300ms);
        EXPECT_EQ(hangup.has_value(), endsTheCall);
        if (!endsTheCall) {
            EXPECT_EQ(engine.manager().callHangup(call), Result::Ok)
                << "the call waits for the client";
        }
        EXPECT_EQ(transferee.Wait(10s), 0) << transferee.Messages();
        const std::string messages = transferee.Messages();
        EXPECT_NE(messages.find("Refer-To: <sip:200@" + host + ">"), std::string::npos) << messages;
    }
}

TEST(SipTransferTest, ReferInACallEndsItAndCallsTheTarget) {
    SippPeer target("transfer-target", "uas-answer.xml");
    ManagerHarness engine;
    RingovaTest::TsharkCapture capture("udp port " + std::to_string(engine.manager().sipPort()),
                                       TestDirectory("transferee") + "/sip.pcapng");
    const std::string targetHost = "127.0.0.1:" + std::to_string(target.port());
    const auto user = engine.AddUser("alice", "pw", targetHost);
    engine.manager().addUserCodec(user, 0);
    SippPeer transferor("transferor", "uac-transferor.xml",
                        static_cast<std::uint16_t>(engine.manager().sipPort()), "alice", 1,
                        {"-key", "target", "sip:900@" + targetHost});
    const auto created = engine.WaitFor("CallCreated", 5s);
    ASSERT_TRUE(created);
    const auto call = static_cast<std::int32_t>(created->numbers.at(1));
    ASSERT_EQ(engine.manager().callAccept(call), Result::Ok);

    const auto hangup = engine.WaitFor("CallHangup", 5s);
    ASSERT_TRUE(hangup);
    EXPECT_EQ(hangup->numbers, (std::vector<std::int64_t>{call, 16}));
    const auto transfer = engine.WaitFor("CallTransfer", 1s);
    ASSERT_TRUE(transfer) << "CallTransfer follows the old call's hang-up";
    EXPECT_EQ(transfer->numbers.at(0), call);
    EXPECT_EQ(transfer->texts.at(0), "900@" + targetHost);
    EXPECT_EQ(transferor.Wait(10s), 0) << transferor.Messages();
    // The transferor heard the new call's outcome.
    const std::string reported = transferor.Messages();
    const auto final = reported.find("Subscription-State: terminated");
    ASSERT_NE(final, std::string::npos) << reported;
    EXPECT_NE(reported.find("SIP/2.0 200 OK", final), std::string::npos) << reported;

    const auto accepted = engine.WaitFor("CallAccept", 5s);
    ASSERT_TRUE(accepted);
    const auto newCall = static_cast<std::int32_t>(accepted->numbers.at(0));
    EXPECT_NE(newCall, call);
    EXPECT_EQ(accepted->numbers.at(1), 1) << "the target answered";
    EXPECT_FALSE(engine.WaitFor("CallCreate", 0ms)) << "the new call is not announced";
    EXPECT_EQ(engine.manager().callHangup(call), Result::NotAvailable) << "the old call is gone";
    EXPECT_EQ(engine.manager().callHangup(newCall), Result::Ok);
    EXPECT_EQ(target.Wait(10s), 0) << target.Messages();
    EXPECT_NE(target.Messages().find("INVITE sip:900@" + targetHost), std::string::npos)
        << target.Messages();
    capture.Stop();
    EXPECT_EQ(capture.Faults(), std::vector<std::string>{});
}

TEST(SipTransferTest, AttendedTransferRefersTheHeldPeerAndResumesItWhenTheTransferFails) {
    for (const auto& c : kNotifyOutcomes) {
        SCOPED_TRACE(c.name);
        const bool resumed = !c.succeeds;
        SippPeer held(std::string("attended-held-") + c.name, "uas-held-transferee.xml", 0, "", 1,
                      {"-key", "sipfrag", c.sipfrag});
        SippPeer consulted(std::string("attended-consulted-") + c.name, "uas-held.xml");
        ManagerHarness engine;
        const std::string ports = "udp port " + std::to_string(held.port()) + " or udp port " +
                                  std::to_string(consulted.port()) + " or udp port " +
                                  std::to_string(engine.manager().sipPort());
        RingovaTest::TsharkCapture capture(
            ports, TestDirectory(std::string("attended-") + c.name) + "/sip.pcapng");
        const auto first =
            engine.AddUser("alice", "pw", "127.0.0.1:" + std::to_string(held.port()));
        const auto second =
            engine.AddUser("alice", "pw", "127.0.0.1:" + std::to_string(consulted.port()));
        for (const auto user : {first, second}) engine.manager().addUserCodec(user, 0);
        std::int32_t heldCall = -1;
        std::int32_t consultation = -1;
        ASSERT_EQ(engine.manager().callCreate(first, "bob", &heldCall), Result::Ok);
        ASSERT_TRUE(engine.WaitFor("CallAccept", 5s));
        ASSERT_EQ(engine.manager().callCreate(second, "carol", &consultation), Result::Ok);
        ASSERT_TRUE(engine.WaitFor("CallAccept", 5s));

        EXPECT_EQ(engine.manager().attendedTransfer(heldCall, consultation), Result::NotAvailable)
            << "the call to hand over must be held first";
        ASSERT_EQ(engine.manager().callHold(heldCall), Result::Ok);
        // sipp wants the hold acknowledged before anything else comes.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(engine.manager().attendedTransfer(heldCall, heldCall), Result::NotAvailable);
        ASSERT_EQ(engine.manager().attendedTransfer(heldCall, consultation), Result::Ok);
        const auto outcome = engine.WaitFor(c.outcome, 5s);
        ASSERT_TRUE(outcome);
        std::vector<std::int64_t> expected{heldCall};
        expected.insert(expected.end(), c.numbers.begin(), c.numbers.end());
        EXPECT_EQ(outcome->numbers, expected);
        if (resumed) {
            // Its peer waited on hold: the call runs again, on the real address.
            std::this_thread::sleep_for(500ms);
            EXPECT_EQ(engine.manager().callHangup(heldCall), Result::Ok) << "the call goes on";
        }
        EXPECT_EQ(held.Wait(10s), 0) << held.Messages();

        // The Refer-To names the consultation's peer and replaces its dialog.
        const std::string messages = held.Messages();
        const std::size_t referAt = messages.find("REFER ");
        ASSERT_NE(referAt, std::string::npos) << messages;
        const std::string referTo = HeaderValue(messages.substr(referAt), "Refer-To");
        const std::string consultedMessages = consulted.Messages();
        const std::string callId = HeaderValue(consultedMessages, "Call-ID");
        std::string lowered = referTo;
        for (char& ch : lowered)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const std::string peer = "<sip:carol@127.0.0.1:" + std::to_string(consulted.port());
        EXPECT_EQ(lowered.rfind(peer + "?replaces=", 0), 0u) << referTo;
        EXPECT_NE(referTo.find(callId.substr(0, callId.find('@'))), std::string::npos)
            << referTo << " does not name " << callId;
        EXPECT_NE(consultedMessages.find("c=IN IP4 0.0.0.0"), std::string::npos)
            << "the consultation call was not held";
        const std::size_t resume = messages.find("INVITE sip:", referAt);
        EXPECT_EQ(resume != std::string::npos, resumed) << messages;
        if (resume != std::string::npos) {
            EXPECT_NE(messages.find("c=IN IP4 127.0.0.1", resume), std::string::npos) << messages;
        }
        EXPECT_EQ(engine.manager().callHangup(consultation), Result::Ok);
        EXPECT_EQ(consulted.Wait(10s), 0) << consultedMessages;
        capture.Stop();
        EXPECT_EQ(capture.Faults(), std::vector<std::string>{});
    }
}

}  // namespace
