// The STUN servers' bookkeeping as the client reaches it through the
// library: ids, settings, assignments and the default, start and stop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "jack_dummy_server.h"
#include "ringova_engine.h"

namespace {

// The engine starts only with a sound device: a JACK dummy server is one.
class StunExports : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sound_.Start("rgt" + std::to_string(getpid()), 8000, 128));
        ASSERT_EQ(RingovaTest::WithoutLeakChecks(
                      [] { return InitCallManager(GetCurrentApplicationHandler(), 5060, 4569); }),
                  0);
        ASSERT_EQ(AddStunServer(&server_), 0);
        user_ = AddUser(0, "alice", "secret", "127.0.0.1", "ringova.test", "Alice", nullptr);
        ASSERT_GE(user_, 0);
    }
    void TearDown() override {
        DestroyCallManager();
        sound_.Stop();
    }
    RingovaTest::JackDummyServer sound_;
    int32_t server_ = -1;
    int32_t user_ = -1;
};

TEST_F(StunExports, ServersAndUsersShareOneIdCounter) {
    int32_t second = -1;
    ASSERT_EQ(AddStunServer(&second), 0);
    EXPECT_GT(user_, server_);
    EXPECT_GT(second, user_);
    EXPECT_EQ(AddStunServer(nullptr), -1);
}

TEST_F(StunExports, NewServerIsStoppedAndUnknown) {
    EXPECT_EQ(GetStunServer(server_), std::string());
    EXPECT_EQ(GetStunPort(server_), 0);
    EXPECT_EQ(GetStunNetworkType(server_), 255);
    EXPECT_EQ(IsStunEnabled(server_), 0);
    EXPECT_EQ(IsStunResolved(server_), 0);
    EXPECT_EQ(GetStunResolvedAddress(server_), 0);
    EXPECT_EQ(GetStunResolvedPort(server_), 0);
}

TEST_F(StunExports, SettingsAreStoredAndBadValuesRefused) {
    ASSERT_EQ(SetStunServer(server_, "stun.ringova.test"), 0);
    ASSERT_EQ(SetStunPort(server_, 3478), 0);
    EXPECT_EQ(SetStunRefreshPeriod(server_, 60), 0);
    EXPECT_STREQ(GetStunServer(server_), "stun.ringova.test");
    EXPECT_EQ(GetStunPort(server_), 3478);

    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t expected;
    };
    const int32_t s = server_;
    const int32_t unknown = server_ + 1000;
    const std::vector<Case> cases = {
        {"null host", [=] { return SetStunServer(s, nullptr); }, -1},
        {"empty host", [=] { return SetStunServer(s, ""); }, -1},
        {"port 0", [=] { return SetStunPort(s, 0); }, -1},
        {"port above 65535", [=] { return SetStunPort(s, 65536); }, -1},
        {"negative port", [=] { return SetStunPort(s, -3478); }, -1},
        {"period 0", [=] { return SetStunRefreshPeriod(s, 0); }, -1},
        {"negative period", [=] { return SetStunRefreshPeriod(s, -30); }, -1},
        {"host of an unknown server", [=] { return SetStunServer(unknown, "h"); }, -2},
        {"port of an unknown server", [=] { return SetStunPort(unknown, 3478); }, -2},
        {"period of an unknown server", [=] { return SetStunRefreshPeriod(unknown, 30); }, -2},
        {"start an unknown server", [=] { return StartStunResolve(unknown); }, -2},
        {"stop an unknown server", [=] { return StopStunResolve(unknown); }, -2},
        {"type of an unknown server", [=] { return GetStunNetworkType(unknown); }, 255},
        {"enabled of an unknown server", [=] { return IsStunEnabled(unknown); }, -1},
        {"resolved of an unknown server", [=] { return IsStunResolved(unknown); }, -1},
        {"address of an unknown server", [=] { return GetStunResolvedAddress(unknown); }, -1},
        {"port of an unknown server", [=] { return GetStunPort(unknown); }, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
    }
    EXPECT_EQ(GetStunServer(unknown), nullptr);
    EXPECT_STREQ(GetStunServer(server_), "stun.ringova.test") << "refused values change nothing";
    EXPECT_EQ(GetStunPort(server_), 3478);
}

TEST_F(StunExports, AssignmentsAndTheDefaultNameKnownServersOnly) {
    EXPECT_EQ(AssignStunServer(server_, user_), 0);
    EXPECT_EQ(AssignStunServer(-1, user_), 0) << "-1 takes the user's server away";
    EXPECT_EQ(AssignStunServer(server_ + 1000, user_), -2);
    EXPECT_EQ(AssignStunServer(server_, server_), -2) << "a server is no user";
    EXPECT_EQ(AssignStunServer(server_, -5), -2);
    EXPECT_EQ(SetDefaultStunServer(server_), 0);
    EXPECT_EQ(SetDefaultStunServer(-1), 0);
    EXPECT_EQ(SetDefaultStunServer(server_ + 1000), -2);
}

TEST_F(StunExports, RemovedServerIsGoneForEveryExport) {
    ASSERT_EQ(AssignStunServer(server_, user_), 0);
    ASSERT_EQ(SetDefaultStunServer(server_), 0);
    EXPECT_EQ(RemoveStunServer(server_), 0);
    EXPECT_EQ(RemoveStunServer(server_), -2);
    EXPECT_EQ(AssignStunServer(server_, user_), -2);
    EXPECT_EQ(SetDefaultStunServer(server_), -2);
    EXPECT_EQ(SetStunServer(server_, "h"), -2);
    EXPECT_EQ(IsStunEnabled(server_), -1);
    EXPECT_EQ(PrepareStunPort(user_, nullptr), -2) << "the user lost its server";
}

TEST_F(StunExports, StartNeedsAHostThatResolvesAndStopDisables) {
    EXPECT_EQ(StartStunResolve(server_), -1) << "no host and port yet";
    ASSERT_EQ(SetStunServer(server_, "no-such-host.invalid"), 0);
    ASSERT_EQ(SetStunPort(server_, 3478), 0);
    EXPECT_EQ(StartStunResolve(server_), -2);
    EXPECT_EQ(IsStunEnabled(server_), 0);

    ASSERT_EQ(SetStunServer(server_, "127.0.0.1"), 0);
    EXPECT_EQ(StartStunResolve(server_), 0);
    EXPECT_EQ(IsStunEnabled(server_), 1);
    EXPECT_EQ(IsStunResolved(server_), 0) << "discovery has not concluded";
    EXPECT_EQ(StopStunResolve(server_), 0);
    EXPECT_EQ(IsStunEnabled(server_), 0);
    EXPECT_EQ(StopStunResolve(server_), 0) << "stopping twice is harmless";
}

TEST_F(StunExports, PortPreparationNeedsAUsableServer) {
    EXPECT_EQ(PrepareStunPort(user_, this), -2) << "no server assigned";
    ASSERT_EQ(AssignStunServer(server_, user_), 0);
    EXPECT_EQ(PrepareStunPort(user_, this), -2) << "the server has not discovered a usable NAT";
}

}  // namespace
