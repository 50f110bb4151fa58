// IAX users registering through the manager with the tests' registrar on
// loopback: the outcomes of a challenge, refresh at the granted interval,
// release, and a registrar that never answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "manager_fixture.h"
#include "test_registrar.h"

namespace {

using namespace std::chrono_literals;
using IaxCallsTest::ManagerFixture;
using IaxTest::TestRegistrar;

constexpr std::uint8_t kRegReq = 13;
constexpr std::uint8_t kRegRel = 17;
constexpr std::uint8_t kMd5Result = 0x10;
constexpr std::uint8_t kPassword = 0x07;

// Registration requests that opened a round (not the answers to a challenge).
std::size_t Rounds(const TestRegistrar& registrar) {
    const auto messages = registrar.Messages();
    return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [](auto& m) {
        return m.subclass == kRegReq && !m.retransmitted && m.ies.count(kMd5Result) == 0 &&
               m.ies.count(kPassword) == 0;
    }));
}

class IaxRegistrationManagerTest : public ::testing::Test {
  protected:
    std::int32_t AddUser(const TestRegistrar& registrar, const std::string& secret) {
        return engine_.manager()
            .addUser({"alice", secret, "127.0.0.1:" + std::to_string(registrar.Port()), "", "Alice",
                      "100"})
            .value_or(-1);
    }

    ManagerFixture engine_;
};

TEST_F(IaxRegistrationManagerTest, ChallengesAreAnsweredAndTheirOutcomeReported) {
    struct Case {
        const char* name;
        std::uint16_t methods;
        const char* secret;
        const char* outcome;
        std::int64_t cause;
        const char* callToken = "";
    };
    const Case cases[] = {
        {"md5", 2, "secret", "UserRegistered", -1},
        {"plaintext", 1, "secret", "UserRegistered", -1},
        {"md5 or plaintext", 3, "secret", "UserRegistered", -1},
        {"wrong secret", 2, "guess", "UserRegistrationFailure", 29},
        {"call token demanded", 2, "secret", "UserRegistered", -1, "1700000000?77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRegistrar::Settings settings;
        settings.methods = c.methods;
        settings.callToken = c.callToken;
        TestRegistrar registrar(settings);
        const std::int32_t user = AddUser(registrar, c.secret);
        ASSERT_EQ(engine_.manager().registerUser(user), Result::Ok);
        const auto outcome = engine_.WaitFor(c.outcome, 3s);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->numbers.at(0), user);
        if (c.cause >= 0) {
            EXPECT_EQ(outcome->numbers.back(), c.cause);
        }
        if (c.methods == 3) {
            // Offered both, the secret never travels in clear.
            for (const auto& message : registrar.Messages()) {
                EXPECT_EQ(message.ies.count(kPassword), 0u);
            }
        }
        EXPECT_EQ(engine_.manager().removeUser(user), Result::Ok);
        engine_.Idle(50ms);
    }
}

TEST_F(IaxRegistrationManagerTest, RefreshFollowsTheGrantAndUnregisterReleases) {
    TestRegistrar::Settings settings;
    settings.grantedRefresh = 2;
    TestRegistrar registrar(settings);
    const std::int32_t user = AddUser(registrar, "secret");
    ASSERT_EQ(engine_.manager().registerUser(user), Result::Ok);
    ASSERT_TRUE(engine_.WaitFor("UserRegistered", 3s));
    engine_.Idle(1200ms);
    EXPECT_EQ(Rounds(registrar), 1u) << "refreshed before the granted interval";
    ASSERT_TRUE(engine_.WaitFor("UserRegistered", 3s)) << "no refresh after the granted interval";
    EXPECT_EQ(Rounds(registrar), 2u);

    ASSERT_EQ(engine_.manager().unregisterUser(user), Result::Ok);
    const auto unregistered = engine_.WaitFor("UserUnregistered", 3s);
    ASSERT_TRUE(unregistered);
    EXPECT_EQ(unregistered->numbers.at(0), user);
    const auto messages = registrar.Messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [](const auto& m) { return m.subclass == kRegRel; }));
    EXPECT_EQ(engine_.manager().unregisterUser(user), Result::NotAvailable);
    engine_.Idle(2500ms);
    EXPECT_EQ(Rounds(registrar), 2u) << "an unregistered user was refreshed";
}

TEST_F(IaxRegistrationManagerTest, ASilentRegistrarEndsInATimeout) {
    TestRegistrar::Settings settings;
    settings.silent = true;
    TestRegistrar registrar(settings);
    const std::int32_t user = AddUser(registrar, "secret");
    ASSERT_EQ(engine_.manager().registerUser(user), Result::Ok);
    // Four retransmissions at 60, 240, 960 and 3840 ms, then 4 s more.
    const auto failure = engine_.WaitFor("UserRegistrationFailure", 12s);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->numbers.at(0), user);
    EXPECT_EQ(failure->numbers.back(), IaxCallManager::kTimerExpiry);
    EXPECT_EQ(registrar.Messages().size(), 5u);
}

}  // namespace
