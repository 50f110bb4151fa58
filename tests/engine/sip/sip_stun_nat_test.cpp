// The SIP side of STUN: behind each NAT the laboratory builds, the engine's
// SIP thread discovers the NAT through its SIP socket, and where the mapping
// is usable the public pair stands in the REGISTER's Contact and in the SDP
// of a call on a prepared port; elsewhere the engine's own addresses do.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nat_lab.h"
#include "stun_server_list.h"
#include "support/manager_harness.h"

namespace {

using namespace std::chrono_literals;

struct Behaviour {
    const char* name;
    std::int64_t type;
    bool usable;
};

void PrintTo(const Behaviour& behaviour, std::ostream* out) {
    *out << behaviour.name;
}

// sipp running a scenario on the laboratory's server address.
std::unique_ptr<PeerProcess> ServerSipp(const NatLab& lab, const std::string& scenario,
                                        std::uint16_t port, const std::string& messages) {
    return std::make_unique<PeerProcess>(
        std::vector<std::string>{
            "ip", "netns", "exec", lab.serverNamespace(), "sipp", "-sf",
            std::string(RINGOVA_SOURCE_DIR) + "/scripts/peers/sipp/" + scenario, "-i",
            "203.0.113.1", "-p", std::to_string(port), "-m", "1", "-nostdin", "-trace_msg",
            "-message_file", messages, "-timeout", "30s"},
        messages + ".out");
}

class SipStunNatTest : public ::testing::TestWithParam<Behaviour> {
  protected:
    void SetUp() override {
        if (const auto reason = NatLab::Unavailable()) GTEST_SKIP() << *reason;
    }
};

TEST_P(SipStunNatTest, PublicPairInContactAndSdpWhereTheNatAllows) {
    const Behaviour behaviour = GetParam();
    NatLab lab(behaviour.name);
    const std::string directory = TestDirectory(lab.name() + "-sip");
    const std::string registrarLog = directory + "/registrar.log";
    const std::string calleeLog = directory + "/callee.log";
    auto registrar = ServerSipp(lab, "registrar-uas.xml", 5060, registrarLog);
    auto callee = ServerSipp(lab, "uas-answer.xml", 5070, calleeLog);

    const NatLab::ClientSide client(lab);
    ManagerHarness engine(FreeUdpPort(), "0.0.0.0");
    ASSERT_TRUE(engine.manager().running());
    const std::string sipPort = std::to_string(engine.manager().sipPort());
    const auto alice = engine.AddUser("alice", "pw", "203.0.113.1:5060");
    const auto bob = engine.AddUser("bob", "pw", "203.0.113.1:5070");
    engine.manager().addUserCodec(bob, 0);
    StunServerList& servers = *engine.manager().stunServers();
    std::int32_t server = -1;
    ASSERT_EQ(servers.add(&server), Result::Ok);
    ASSERT_EQ(servers.setHost(server, "203.0.113.1"), Result::Ok);
    ASSERT_EQ(servers.setPort(server, NatLab::kServerPort), Result::Ok);
    ASSERT_EQ(servers.assign(server, alice), Result::Ok);
    ASSERT_EQ(servers.assign(server, bob), Result::Ok);
    EXPECT_EQ(servers.assign(server, bob + 1000), Result::NotAvailable) << "no such user";
    ASSERT_EQ(servers.start(server), Result::Ok);

    // Polled by the SIP thread alone.
    const auto discovered = engine.WaitFor("StunNetworkDiscovered", 40s);
    ASSERT_TRUE(discovered) << "discovery never concluded";
    EXPECT_EQ(discovered->numbers, (std::vector<std::int64_t>{server, behaviour.type}));
    const std::string router = "203.0.113.254";

    ASSERT_EQ(engine.manager().registerUser(alice), Result::Ok);
    ASSERT_TRUE(engine.WaitFor("UserRegistered", 10s));
    const std::string registered = ReadFile(registrarLog);
    const bool publicContact =
        registered.find("Contact: <sip:alice@" + router + ":" + sipPort + ">") != std::string::npos;
    EXPECT_EQ(publicContact, behaviour.usable) << registered;

    int context = 0;
    EXPECT_EQ(servers.preparePort(bob, &context),
              behaviour.usable ? Result::Ok : Result::NotAvailable);
    if (behaviour.usable) {
        ASSERT_TRUE(engine.WaitFor("StunPortReady", 15s));
    }
    std::int32_t call = -1;
    ASSERT_EQ(engine.manager().callCreate(bob, "carol", &call), Result::Ok);
    ASSERT_TRUE(engine.WaitFor("CallAccept", 10s));
    const std::string invited = ReadFile(calleeLog);
    EXPECT_EQ(invited.find("c=IN IP4 " + router) != std::string::npos, behaviour.usable) << invited;
    EXPECT_EQ(invited.find("Contact: <sip:bob@" + router) != std::string::npos, behaviour.usable)
        << invited;
    EXPECT_EQ(engine.manager().callHangup(call), Result::Ok);
    EXPECT_EQ(callee->Wait(10s), 0) << ReadFile(calleeLog);
}

INSTANTIATE_TEST_SUITE_P(Behaviours, SipStunNatTest,
                         ::testing::Values(Behaviour{"full-cone", 3, true},
                                           Behaviour{"port-restricted-cone", 5, true},
                                           Behaviour{"symmetric", 4, false}),
                         [](const auto& instance) {
                             std::string name = instance.param.name;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
