#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/manager_harness.h"
#include "support/sip_peers.h"

namespace {

using namespace std::chrono_literals;

class SipOutgoingCallTest : public ::testing::Test {
  protected:
    std::string Name() const {
        return ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // A user whose outbound proxy is the sipp callee, so INVITEs go there.
    std::int32_t Caller(ManagerHarness& engine, const SippPeer& callee) {
        engine.manager().setSdpText(SipManager::SdpText::Username, "ringova");
        engine.manager().setSdpText(SipManager::SdpText::SessionName, "call");
        engine.manager().setSdpAddress(SipManager::SdpAddress::Origin, 0x7f000001);
        engine.manager().setSdpAddress(SipManager::SdpAddress::Connection, 0x7f000001);
        const auto user =
            engine.AddUser("alice", "alice-secret", "127.0.0.1:" + std::to_string(callee.port()));
        engine.manager().addUserCodec(user, 0);   // PCMU
        engine.manager().addUserCodec(user, 6);   // PCMA
        engine.manager().addUserCodec(user, 29);  // telephone-event
        return user;
    }
};

TEST_F(SipOutgoingCallTest, RingingAnswerAndHangup) {
    SippPeer callee(Name(), "uas-answer.xml");
    ManagerHarness engine;
    const auto user = Caller(engine, callee);
    std::int32_t call = -1;
    ASSERT_EQ(engine.manager().callCreate(user, "bob", &call), Result::Ok);
    ASSERT_GE(call, 0);

    const auto created = engine.WaitFor("CallCreate", 1s);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->numbers, (std::vector<std::int64_t>{user, call}));
    EXPECT_EQ(created->texts.at(0), "bob");
    ASSERT_TRUE(engine.WaitFor("CallRinging", 5s));
    const auto negotiated = engine.WaitFor("CallCodecNegotiated", 5s);
    ASSERT_TRUE(negotiated);
    EXPECT_EQ(negotiated->numbers, (std::vector<std::int64_t>{call, 6})) << "the answer's order";
    const auto accepted = engine.WaitFor("CallAccept", 5s);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->numbers, (std::vector<std::int64_t>{call, 1, 1})) << "the far end answered";

    EXPECT_EQ(engine.manager().callHangup(call), Result::Ok);
    const auto hangup = engine.WaitFor("CallHangup", 1s);
    ASSERT_TRUE(hangup);
    EXPECT_EQ(hangup->numbers, (std::vector<std::int64_t>{call, 16}));
    EXPECT_EQ(engine.manager().callHangup(call), Result::NotAvailable) << "the call is gone";
    EXPECT_EQ(callee.Wait(10s), 0) << callee.Messages();

    // The INVITE carried our offer: the user's codecs in order.
    const std::string messages = callee.Messages();
    EXPECT_NE(messages.find("INVITE sip:bob@127.0.0.1:" + std::to_string(callee.port())),
              std::string::npos)
        << messages;
    EXPECT_NE(messages.find("m=audio " + std::to_string(engine.rtpBase()) + " RTP/AVP 0 8 101"),
              std::string::npos)
        << messages;
}

TEST_F(SipOutgoingCallTest, EndingsAndTheirEvents) {
    struct Case {
        const char* name;
        const char* scenario;
        std::vector<std::string> options;
        const char* operation;
        std::int64_t cause;
    };
    const auto refusal = [](const char* status, const char* phrase) {
        return std::vector<std::string>{"-key", "status",
                                        std::string("SIP/2.0 ") + status + " " + phrase};
    };
    const Case cases[] = {
        {"busy", "uas-refuse.xml", refusal("486", "Busy Here"), "CallHangup", 17},
        {"declined", "uas-refuse.xml", refusal("603", "Decline"), "CallHangup", 21},
        {"not-found", "uas-refuse.xml", refusal("404", "Not Found"), "CallHangup", 3},
        {"unavailable", "uas-refuse.xml", refusal("480", "Temporarily Unavailable"), "CallHangup",
         18},
        {"server-error", "uas-refuse.xml", refusal("500", "Server Internal Error"), "CallHangup",
         41},
        {"unlisted", "uas-refuse.xml", refusal("433", "Anonymity Disallowed"), "CallHangup", 31},
        {"no-common-codec", "uas-no-common-codec.xml", {}, "CallFailure", 79},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SippPeer callee(Name() + "-" + c.name, c.scenario, 0, "", 1, c.options);
        ManagerHarness engine;
        const auto user = Caller(engine, callee);
        std::int32_t call = -1;
        ASSERT_EQ(engine.manager().callCreate(user, "bob", &call), Result::Ok);
        const auto ended = engine.WaitFor(c.operation, 10s);
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->numbers, (std::vector<std::int64_t>{call, c.cause}));
        EXPECT_FALSE(engine.WaitFor("CallAccept", 100ms));
        EXPECT_EQ(engine.manager().callHangup(call), Result::NotAvailable) << "the call is gone";
        EXPECT_EQ(engine.manager().removeUser(user), Result::Ok)
            << "no call holds the user any more";
        EXPECT_EQ(callee.Wait(10s), 0) << callee.Messages();
    }
}

TEST_F(SipOutgoingCallTest, RemoveUserRefusedWhileItHasACall) {
    SippPeer callee(Name(), "uas-answer.xml");
    ManagerHarness engine;
    const auto user = Caller(engine, callee);
    std::int32_t call = -1;
    ASSERT_EQ(engine.manager().callCreate(user, "bob", &call), Result::Ok);
    ASSERT_TRUE(engine.WaitFor("CallAccept", 5s));
    EXPECT_EQ(engine.manager().removeUser(user), Result::NotAvailable);
    EXPECT_EQ(engine.manager().callHangup(call), Result::Ok);
    EXPECT_EQ(engine.manager().removeUser(user), Result::Ok);
    EXPECT_EQ(callee.Wait(10s), 0) << callee.Messages();
}

TEST_F(SipOutgoingCallTest, CalleeThatNeverAnswersGivesCallFailure102) {
    // A socket that swallows the INVITE and its retransmissions.
    const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);

    ManagerHarness engine(FreeUdpPort(), "127.0.0.1", {nullptr, 50});
    const auto user =
        engine.AddUser("alice", "pw", "127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    std::int32_t call = -1;
    ASSERT_EQ(engine.manager().callCreate(user, "bob", &call), Result::Ok);
    // With T1 at 50 ms the INVITE transaction times out after 64 * T1 = 3.2 s.
    const auto failure = engine.WaitFor("CallFailure", 15s);
    ::close(silent);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->numbers, (std::vector<std::int64_t>{call, 102}));
    EXPECT_FALSE(engine.WaitFor("CallHangup", 100ms));
    EXPECT_EQ(engine.manager().callHangup(call), Result::NotAvailable) << "the call is gone";
}

TEST_F(SipOutgoingCallTest, CallCreateComesBeforeTheCallsFailure) {
    // Nothing listens on the proxy's port: each INVITE fails at once, as
    // quickly as the SIP thread can report it.
    ManagerHarness engine;
    const auto user = engine.AddUser("alice", "pw", "127.0.0.1:" + std::to_string(FreeUdpPort()));
    for (int attempt = 0; attempt < 20; ++attempt) {
        SCOPED_TRACE(attempt);
        std::int32_t call = -1;
        ASSERT_EQ(engine.manager().callCreate(user, "bob", &call), Result::Ok);
        const auto created = engine.WaitFor("CallCreate", 2s);
        ASSERT_TRUE(created);
        EXPECT_EQ(created->numbers.at(1), call);
        // Found only if it came after CallCreate.
        const auto ended = engine.WaitFor("CallHangup", 5s);
        ASSERT_TRUE(ended) << "the call's end came before its creation";
        EXPECT_EQ(ended->numbers.at(0), call);
    }
}

TEST_F(SipOutgoingCallTest, CallCreateRefusals) {
    ManagerHarness engine;
    const auto user = engine.AddUser("alice", "pw", "127.0.0.1:9");
    std::int32_t call = -1;
    EXPECT_EQ(engine.manager().callCreate(user + 1000, "bob", &call), Result::NotAvailable)
        << "unknown user";
    EXPECT_EQ(engine.manager().callCreate(user, "", &call), Result::NotAvailable)
        << "no destination";
    EXPECT_EQ(engine.manager().callCreate(user, nullptr, &call), Result::NotAvailable);
    EXPECT_EQ(engine.manager().callHangup(12345), Result::NotAvailable);
    EXPECT_EQ(call, -1);
}

}  // namespace
