// The SIP side of STUN: behind each NAT the laboratory builds, the engine's
// SIP thread discovers the NAT through its SIP socket, and where the mapping
// is usable the public pair stands in the REGISTER's Contact, in the SDP of a
// call on a prepared port, and in every SDP of an incoming call (answer,
// hold, resume); elsewhere the engine's own addresses do. A third party
// dissects all of it as well formed.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "nat_lab.h"
#include "stun_server_list.h"
#include "support/manager_harness.h"
#include "tshark_capture.h"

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

// sipp running a scenario on the laboratory's server address; a caller is
// given its remote address and service.
std::unique_ptr<PeerProcess> ServerSipp(const NatLab& lab, const std::string& scenario,
                                        std::uint16_t port, const std::string& messages,
                                        const std::vector<std::string>& caller = {}) {
    std::vector<std::string> command{
        "ip",
        "netns",
        "exec",
        lab.serverNamespace(),
        "sipp",
        "-sf",
        std::string(RINGOVA_SOURCE_DIR) + "/scripts/peers/sipp/" + scenario,
        "-i",
        "203.0.113.1",
        "-p",
        std::to_string(port),
        "-m",
        "1",
        "-nostdin",
        "-trace_msg",
        "-message_file",
        messages,
        "-timeout",
        "30s"};
    command.insert(command.end(), caller.begin(), caller.end());
    return std::make_unique<PeerProcess>(command, messages + ".out");
}

// The SDP of each message of a sipp log that starts with `start`, as
// "connection address, origin address, media port".
std::vector<std::string> SdpOf(const std::string& log, const std::string& start) {
    static const std::regex sdp(
        "o=\\S* \\d+ \\d+ IN IP4 (\\S+)\\s+s=[^\\r\\n]*\\s+c=IN IP4 (\\S+)\\s+t=0 "
        "0\\s+m=audio (\\d+)");
    std::vector<std::string> found;
    for (std::size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1)) {
        if (at != 0 && log[at - 1] != '\n') continue;
        const std::size_t end = log.find("-----", at);
        const std::string message = log.substr(at, end - at);
        if (std::smatch match; std::regex_search(message, match, sdp)) {
            found.push_back(std::string(match[2]) + " " + std::string(match[1]) + " " +
                            std::string(match[3]));
        }
    }
    return found;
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
    RingovaTest::TsharkCapture capture("udp", directory + "/wire.pcap", lab.serverNamespace(),
                                       lab.serverInterface());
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
    for (const auto user : {alice, bob}) engine.manager().addUserCodec(user, 0);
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
    // A removed user takes its server assignment and prepared ports along.
    EXPECT_EQ(servers.preparePort(bob, &context),
              behaviour.usable ? Result::Ok : Result::NotAvailable);
    EXPECT_EQ(servers.userMapping(bob).has_value(), behaviour.usable);
    ASSERT_EQ(engine.manager().removeUser(bob), Result::Ok);
    EXPECT_FALSE(servers.userMapping(bob).has_value());
    EXPECT_EQ(servers.preparePort(bob, &context), Result::NotAvailable);

    ASSERT_EQ(engine.manager().unregisterUser(alice), Result::Ok);
    ASSERT_TRUE(engine.WaitFor("UserUnregistered", 10s));
    ASSERT_EQ(registrar->Wait(10s), 0) << ReadFile(registrarLog);

    // A call from the registrar's address and port passes the cone NATs
    // that let the registration through (a symmetric one gave the SIP port
    // another public port than the one STUN saw). The client hears of it
    // once its RTP port is mapped, and the answer, the hold and the resume
    // offers all name the mapped pair.
    if (behaviour.usable) {
        const std::string callerLog = directory + "/caller.log";
        auto caller = ServerSipp(lab, "uac-held-and-resumed.xml", 5060, callerLog,
                                 {"-s", "alice", router + ":" + sipPort});
        const auto created = engine.WaitFor("CallCreated", 15s);
        ASSERT_TRUE(created) << ReadFile(callerLog);
        const auto incoming = static_cast<std::int32_t>(created->numbers.at(1));
        ASSERT_TRUE(engine.WaitFor("CallCodecNegotiated", 1s));
        ASSERT_EQ(engine.manager().callAccept(incoming), Result::Ok);
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(engine.manager().callHold(incoming), Result::Ok);
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(engine.manager().callUnhold(incoming), Result::Ok);
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(engine.manager().callHangup(incoming), Result::Ok);
        EXPECT_EQ(caller->Wait(10s), 0) << ReadFile(callerLog);
        const std::string callerMessages = ReadFile(callerLog);
        const auto answers = SdpOf(callerMessages, "SIP/2.0 200 OK");
        const auto offers = SdpOf(callerMessages, "INVITE sip:");
        // The engine's answer comes first, the caller's answers to the hold and
        // the resume after it.
        ASSERT_FALSE(answers.empty()) << callerMessages;
        ASSERT_GE(offers.size(), 3u) << "the caller's offer, the hold and the resume";
        const std::string mediaPort = answers[0].substr(answers[0].rfind(' ') + 1);
        EXPECT_EQ(answers[0], router + " " + router + " " + mediaPort);
        EXPECT_EQ(offers[1], "0.0.0.0 " + router + " " + mediaPort) << "hold";
        EXPECT_EQ(offers[2], router + " " + router + " " + mediaPort) << "resume";
    }
    capture.Stop();
    EXPECT_EQ(capture.Faults(), std::vector<std::string>{});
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
