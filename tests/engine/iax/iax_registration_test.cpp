// Registration and release against the test registrar on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iax_ies.h"
#include "iax_protocol.h"
#include "layer_endpoint.h"
#include "test_registrar.h"
#include "tshark_capture.h"

namespace {

using namespace std::chrono_literals;
using IaxTest::LayerEndpoint;
using IaxTest::TestRegistrar;

constexpr std::uint16_t kBasePort = 43200;

std::string Server(const TestRegistrar& registrar) {
    return "127.0.0.1:" + std::to_string(registrar.Port());
}

std::vector<std::uint8_t> Subclasses(const std::vector<TestRegistrar::Message>& messages) {
    std::vector<std::uint8_t> subclasses;
    for (const auto& message : messages) subclasses.push_back(message.subclass);
    return subclasses;
}

TEST(IaxRegistration, TheOfferedMethodDecidesTheAnswerAndItsOutcome) {
    struct Case {
        const char* name;
        std::uint16_t methods;
        std::string secret;
        Iax::EventType outcome;
        std::uint8_t answeredWith;  // the element of the second request; 0: none was sent
        std::uint32_t causeCode;
        std::string cause;
    };
    const Case cases[] = {
        {"md5", Iax::kAuthMd5, "secret", Iax::kEventRegAck, Iax::kIeMd5Result, 0, ""},
        {"plaintext", Iax::kAuthPlaintext, "secret", Iax::kEventRegAck, Iax::kIePassword, 0, ""},
        {"md5 or plaintext", Iax::kAuthMd5 | Iax::kAuthPlaintext, "secret", Iax::kEventRegAck,
         Iax::kIeMd5Result, 0, ""},
        {"wrong secret", Iax::kAuthMd5, "guess", Iax::kEventRegReject, Iax::kIeMd5Result, 29,
         "Registration Refused"},
        {"md5 or rsa has no answer", Iax::kAuthMd5 | Iax::kAuthRsa, "secret", Iax::kEventRegReject,
         0, 0, "No supported authentication method"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRegistrar::Settings settings;
        settings.methods = c.methods;
        settings.grantedRefresh = 45;
        TestRegistrar registrar(settings);
        LayerEndpoint endpoint(kBasePort);
        Iax::Session* session = endpoint.layer().NewSession();
        ASSERT_EQ(endpoint.layer().Register(session, Server(registrar), "alice", c.secret, 120),
                  Iax::Status::kOk);

        const auto event = endpoint.WaitFor(c.outcome, 3s);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->session, session);
        if (c.outcome == Iax::kEventRegAck) {
            EXPECT_EQ(event->ies.Number(Iax::kIeRefresh), 45u) << "the granted interval";
        } else {
            EXPECT_EQ(event->ies.Number(Iax::kIeCauseCode), c.causeCode);
            EXPECT_EQ(event->ies.String(Iax::kIeCause), c.cause);
        }
        endpoint.Idle(100ms);
        const auto messages = registrar.Messages();
        ASSERT_EQ(messages.size(), c.answeredWith ? 2u : 1u);
        EXPECT_EQ(Subclasses(messages), std::vector<std::uint8_t>(messages.size(), Iax::kRegReq));
        EXPECT_EQ(messages[0].ies.at(Iax::kIeUsername), "alice");
        EXPECT_EQ(messages[0].ies.at(Iax::kIeRefresh), std::string("\0\x78", 2));
        if (c.answeredWith) {
            EXPECT_EQ(messages[1].ies.count(c.answeredWith), 1u);
            EXPECT_EQ(
                messages[1].ies.count(Iax::kIePassword) + messages[1].ies.count(Iax::kIeMd5Result),
                1u)
                << "one answer only";
        }
        EXPECT_TRUE(endpoint.Kept().empty());
        endpoint.layer().DestroySession(session);
    }
}

TEST(IaxRegistration, ReleaseIsChallengedAndAcknowledged) {
    TestRegistrar registrar({});
    LayerEndpoint endpoint(kBasePort);
    const std::string filter = "udp port " + std::to_string(registrar.Port());
    RingovaTest::TsharkCapture capture(
        filter, std::string(RINGOVA_BINARY_DIR) + "/iax_registration.pcapng");

    Iax::Session* registering = endpoint.layer().NewSession();
    ASSERT_EQ(endpoint.layer().Register(registering, Server(registrar), "alice", "secret", 60),
              Iax::Status::kOk);
    ASSERT_NE(endpoint.WaitFor(Iax::kEventRegAck, 3s), nullptr);
    endpoint.layer().DestroySession(registering);

    Iax::Session* releasing = endpoint.layer().NewSession();
    ASSERT_EQ(
        endpoint.layer().Unregister(releasing, Server(registrar), "alice", "secret", "going away"),
        Iax::Status::kOk);
    const auto released = endpoint.WaitFor(Iax::kEventRegAck, 3s);
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(released->session, releasing);
    EXPECT_FALSE(released->ies.Has(Iax::kIeRefresh));
    endpoint.Idle(100ms);
    const auto messages = registrar.Messages();
    EXPECT_EQ(Subclasses(messages),
              (std::vector<std::uint8_t>{Iax::kRegReq, Iax::kRegReq, Iax::kRegRel, Iax::kRegRel}));
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[3].ies.count(Iax::kIeMd5Result), 1u);
    EXPECT_EQ(messages[3].ies.at(Iax::kIeCause), "going away");
    endpoint.layer().DestroySession(releasing);
    endpoint.Idle(100ms);
    EXPECT_EQ(endpoint.layer().SessionCount(), 0u);

    capture.Stop();
    const std::string asIax = "-d udp.port==" + std::to_string(registrar.Port()) + ",iax2 ";
    EXPECT_EQ(capture.Dissect(asIax + "-Y _ws.malformed"), std::vector<std::string>{});
    EXPECT_EQ(capture.Dissect(asIax + "-Y \"_ws.expert.severity >= 8388608\""),
              std::vector<std::string>{});
    EXPECT_EQ(capture.Dissect(asIax + "-Y iax2").size(), capture.Dissect("").size());
    EXPECT_EQ(capture.Dissect(asIax + "-Y \"iax2.iax.subclass == 15\"").size(), 2u)
        << "two REGACKs";
}

// A registrar that demands a call token gets it back in a request that
// opens from the start; the challenge and its answer then run in the call
// the token opened.
TEST(IaxRegistration, ARegistrarDemandingACallTokenGetsItBack) {
    for (const std::uint8_t subclass : {Iax::kRegReq, Iax::kRegRel}) {
        SCOPED_TRACE(static_cast<int>(subclass));
        TestRegistrar::Settings settings;
        settings.callToken = "1700000000?4d2";
        TestRegistrar registrar(settings);
        LayerEndpoint endpoint(kBasePort);
        Iax::Session* session = endpoint.layer().NewSession();
        const std::string server = Server(registrar);
        ASSERT_EQ(subclass == Iax::kRegReq
                      ? endpoint.layer().Register(session, server, "alice", "secret", 60)
                      : endpoint.layer().Unregister(session, server, "alice", "secret"),
                  Iax::Status::kOk);
        const auto acknowledged = endpoint.WaitFor(Iax::kEventRegAck, 3s);
        ASSERT_NE(acknowledged, nullptr);
        EXPECT_EQ(acknowledged->session, session);
        endpoint.Idle(100ms);
        const auto messages = registrar.Messages();
        ASSERT_EQ(Subclasses(messages), std::vector<std::uint8_t>(3, subclass));
        EXPECT_EQ(messages[0].ies.at(Iax::kIeCallToken), "") << "support is offered";
        EXPECT_EQ(messages[1].ies.at(Iax::kIeCallToken), settings.callToken);
        EXPECT_FALSE(messages[1].retransmitted);
        EXPECT_EQ(messages[1].ies.at(Iax::kIeUsername), "alice");
        EXPECT_EQ(messages[2].ies.count(Iax::kIeMd5Result), 1u);
        EXPECT_EQ(endpoint.layer().DroppedFrames(), 0u);
        endpoint.layer().DestroySession(session);
    }
}

TEST(IaxRegistration, ASilentRegistrarEndsInATimeoutAfterTheRetries) {
    TestRegistrar::Settings settings;
    settings.silent = true;
    TestRegistrar registrar(settings);
    LayerEndpoint endpoint(kBasePort);
    Iax::Session* session = endpoint.layer().NewSession();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(endpoint.layer().Register(session, Server(registrar), "alice", "secret", 60),
              Iax::Status::kOk);
    const auto event = endpoint.WaitFor(Iax::kEventTimeout, 15s);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->session, session);
    // 60 + 240 + 960 + 3840 ms of retries and 4000 ms for the last one.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 9100ms);
    const auto messages = registrar.Messages();
    ASSERT_EQ(messages.size(), 5u);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].subclass, Iax::kRegReq);
        EXPECT_EQ(messages[i].retransmitted, i > 0);
    }
}

}  // namespace
