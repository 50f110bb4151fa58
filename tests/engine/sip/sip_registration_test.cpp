#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine_log.h"
#include "support/manager_harness.h"
#include "support/sip_peers.h"
#include "support/sip_wire.h"

namespace {

using namespace std::chrono_literals;

std::string Proxy(std::uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

class SipRegistrationTest : public ::testing::Test {
  protected:
    std::string Name() const {
        return ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
};

TEST_F(SipRegistrationTest, DigestRegistrationThenUnregistration) {
    KamailioPeer registrar(Name());
    ManagerHarness engine;
    const auto alice = engine.AddUser("alice", "alice-secret", Proxy(registrar.port()));
    ASSERT_GE(alice, 0);

    ASSERT_EQ(engine.manager().registerUser(alice), Result::Ok);
    const auto registered = engine.WaitFor("UserRegistered", 10s);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->numbers, (std::vector<std::int64_t>{alice, -1, -1}));
    EXPECT_EQ(registered->texts.at(0), "alice@ringova.test");
    EXPECT_FALSE(engine.WaitFor("UserRegistrationFailure", 100ms));
    EXPECT_EQ(engine.manager().registerUser(alice), Result::NotAvailable) << "already registered";

    ASSERT_EQ(engine.manager().unregisterUser(alice), Result::Ok);
    const auto unregistered = engine.WaitFor("UserUnregistered", 10s);
    ASSERT_TRUE(unregistered);
    EXPECT_EQ(unregistered->numbers.at(0), alice);
    EXPECT_EQ(engine.manager().unregisterUser(alice), Result::NotAvailable)
        << "no longer registered";

    // From "not registered" a new registration starts.
    ASSERT_EQ(engine.manager().registerUser(alice), Result::Ok);
    EXPECT_TRUE(engine.WaitFor("UserRegistered", 10s));
}

TEST_F(SipRegistrationTest, RefusalsReportTheirCause) {
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        std::int64_t cause;
    };
    const Case cases[] = {
        {"wrong password: the challenge comes back", "bob", "not-bobs", 57},
        {"unknown account", "mallory", "anything", 57},
        {"forbidden", "blocked", "anything", 57},
    };
    KamailioPeer registrar(Name());
    ManagerHarness engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto user = engine.AddUser(c.user, c.password, Proxy(registrar.port()));
        ASSERT_EQ(engine.manager().registerUser(user), Result::Ok);
        const auto failure = engine.WaitFor("UserRegistrationFailure", 10s);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->numbers, (std::vector<std::int64_t>{user, 0, c.cause}));
        // A failed user may try again.
        EXPECT_EQ(engine.manager().registerUser(user), Result::Ok);
        EXPECT_TRUE(engine.WaitFor("UserRegistrationFailure", 10s));
    }
    EXPECT_FALSE(engine.WaitFor("UserRegistered", 100ms));
}

TEST_F(SipRegistrationTest, RefreshReportsRegisteredAgain) {
    // The registrar grants 4 s instead of the 70 asked for, so the stack
    // refreshes within a few seconds.
    KamailioPeer registrar(Name(), 4);
    ManagerHarness engine;
    const auto carol = engine.AddUser("carol", "carol-secret", Proxy(registrar.port()));
    ASSERT_EQ(engine.manager().registerUser(carol), Result::Ok);
    const auto first = engine.WaitFor("UserRegistered", 10s);
    ASSERT_TRUE(first);
    const auto refreshed = engine.WaitFor("UserRegistered", 15s);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->numbers.at(0), carol);
    EXPECT_EQ(refreshed->texts, first->texts);
    EXPECT_FALSE(engine.WaitFor("UserRegistrationFailure", 100ms));
}

TEST_F(SipRegistrationTest, RegistrarThatNeverAnswersGivesCause102) {
    SilentPeer registrar;
    ManagerHarness engine(FreeUdpPort(), "127.0.0.1", {nullptr, 50});
    const auto alice = engine.AddUser("alice", "alice-secret", Proxy(registrar.port()));
    ASSERT_EQ(engine.manager().registerUser(alice), Result::Ok);
    // With T1 at 50 ms the transaction times out after 64 * T1 = 3.2 s.
    const auto failure = engine.WaitFor("UserRegistrationFailure", 15s);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->numbers, (std::vector<std::int64_t>{alice, 0, 102}));
}

TEST_F(SipRegistrationTest, RegisterOnTheWire) {
    SippPeer registrar(Name(), "registrar-uas.xml");
    ManagerHarness engine;
    const auto user = engine.AddUser("alice", "alice-secret", Proxy(registrar.port()),
                                     "ringova.test", "Alice \"Al\" Smith");
    ASSERT_EQ(engine.manager().registerUser(user), Result::Ok);
    ASSERT_TRUE(engine.WaitFor("UserRegistered", 10s));
    ASSERT_EQ(engine.manager().unregisterUser(user), Result::Ok);
    ASSERT_TRUE(engine.WaitFor("UserUnregistered", 10s));
    EXPECT_EQ(registrar.Wait(10s), 0) << registrar.Messages();

    // The first message sipp received is our REGISTER: it reached the
    // outbound proxy although its request URI names the domain.
    const std::string log = registrar.Messages();
    const auto start = log.find("REGISTER sip:");
    ASSERT_NE(start, std::string::npos) << log;
    const std::string request = log.substr(start, log.find("\n\n", start) - start);
    EXPECT_EQ(request.rfind("REGISTER sip:ringova.test SIP/2.0", 0), 0u) << request;
    const std::string message = "\r\n" + request;
    const auto header = [&message](const char* name) {
        std::string text = message;
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) {
            if (at == 0 || text[at - 1] != '\r') text.insert(at, "\r");
        }
        return HeaderValue(text, name);
    };
    EXPECT_NE(header("Allow-Events").find("presence"), std::string::npos) << request;
    EXPECT_EQ(header("From").rfind("\"Alice \\\"Al\\\" Smith\" <sip:alice@ringova.test>", 0), 0u)
        << request;
    EXPECT_EQ(header("To").rfind("\"Alice \\\"Al\\\" Smith\" <sip:alice@ringova.test>", 0), 0u)
        << request;
    EXPECT_EQ(header("Expires"), "70") << request;
    EXPECT_EQ(header("User-Agent"), "Ringova") << request;
}

TEST_F(SipRegistrationTest, RemoveUserTakesBackItsBinding) {
    SippPeer registrar(Name(), "registrar-uas.xml");
    ManagerHarness engine;
    const auto user = engine.AddUser("alice", "alice-secret", Proxy(registrar.port()));
    ASSERT_EQ(engine.manager().registerUser(user), Result::Ok);
    ASSERT_TRUE(engine.WaitFor("UserRegistered", 10s));
    EXPECT_EQ(engine.manager().removeUser(user), Result::Ok);
    EXPECT_EQ(engine.manager().removeUser(user), Result::NotAvailable);
    EXPECT_EQ(engine.manager().registerUser(user), Result::NotAvailable);
    // The scenario only passes once the un-REGISTER reached it.
    EXPECT_EQ(registrar.Wait(10s), 0) << registrar.Messages();
    EXPECT_FALSE(engine.WaitFor("UserUnregistered", 200ms)) << "the user is gone";
}

TEST_F(SipRegistrationTest, UnusableAccountTextsAreRefused) {
    ManagerHarness engine;
    struct Case {
        const char* name;
        const char* proxy;
        const char* domain;
    };
    const Case cases[] = {
        {"proxy with a user part", "evil@127.0.0.1", "ringova.test"},
        {"domain with a header break", "127.0.0.1", "ringova.test\r\nX-Injected: 1"},
        {"empty proxy", "", "ringova.test"},
        {"proxy with parameters", "127.0.0.1;maddr=10.0.0.1", "ringova.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto user = engine.AddUser("alice", "pw", c.proxy, c.domain);
        ASSERT_GE(user, 0);
        EXPECT_EQ(engine.manager().registerUser(user), Result::InvalidArgument);
    }
}

TEST_F(SipRegistrationTest, EngineLogHoldsTheStackButNotThePassword) {
    KamailioPeer registrar(Name());
    const std::string logPath = TestDirectory(Name()) + "/logfile.txt";
    ASSERT_TRUE(EngineLog::Open(logPath, "Ringova"));
    {
        ManagerHarness engine;
        const auto alice = engine.AddUser("alice", "alice-secret", Proxy(registrar.port()));
        ASSERT_EQ(engine.manager().registerUser(alice), Result::Ok);
        ASSERT_TRUE(engine.WaitFor("UserRegistered", 10s));
    }
    EngineLog::Close();
    const std::string log = ReadFile(logPath);
    EXPECT_NE(log.find("Ringova"), std::string::npos);
    EXPECT_NE(log.find("REGISTER"), std::string::npos) << "the stack's own lines are missing";
    EXPECT_EQ(log.find("alice-secret"), std::string::npos);
}

}  // namespace
