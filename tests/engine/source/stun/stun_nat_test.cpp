// The STUN client against a real server (stund) behind each NAT behaviour
// nftables makes: discovery names the behaviour, and where the mapping is
// usable the public pair of the request socket and of a prepared RTP port is
// the router's address with the port the NAT kept.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "appl_event_queue.h"
#include "media/rtp/rtp_port_manager.h"
#include "nat_lab.h"
#include "stun_server_list.h"
#include "stun_socket.h"
#include "support/recording_handler.h"
#include "tshark_capture.h"

namespace {

using namespace std::chrono_literals;

struct Behaviour {
    const char* name;
    StunNetworkType type;
};

void PrintTo(const Behaviour& behaviour, std::ostream* out) {
    *out << behaviour.name;
}

class StunNatTest : public ::testing::TestWithParam<Behaviour> {
  protected:
    void SetUp() override {
        if (const auto reason = NatLab::Unavailable()) {
            GTEST_SKIP() << *reason;
        }
    }

    // Polls every 100 ms, as the SIP thread does, until `operation` was
    // recorded or the time is up.
    const RecordingHandler::Record* PollFor(StunServerList& servers, ApplEventQueue& queue,
                                            const std::string& operation,
                                            std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            servers.poll();
            queue.dispatch();
            for (const auto& record : handler_.records()) {
                if (record.operation == operation) {
                    return &record;
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        return nullptr;
    }

    RecordingHandler handler_;
};

TEST_P(StunNatTest, DiscoveryNamesTheBehaviourAndUsableMappingsCarryThePublicPair) {
    const Behaviour behaviour = GetParam();
    NatLab lab(behaviour.name);
    RingovaTest::TsharkCapture capture("udp", TestDirectory(lab.name()) + "/stun.pcap",
                                       lab.serverNamespace(), lab.serverInterface());

    auto queue = std::make_shared<ApplEventQueue>(handler_);
    CrvAudio::RtpPortManager ports(9000, 8);
    std::uint16_t requestPort = 0;
    {
        const NatLab::ClientSide client(lab);
        auto channel = StunSocket::Open(0, 0);
        ASSERT_NE(channel, nullptr);
        requestPort = channel->local().port;
        StunServerList::Environment environment;
        environment.events = queue;
        environment.channel = std::move(channel);
        environment.takePort = [&] { return ports.Allocate(); };
        environment.returnPort = [&](std::uint16_t port) { ports.Release(port); };
        StunServerList servers(std::move(environment));

        std::int32_t server = -1;
        ASSERT_EQ(servers.add(&server), Result::Ok);
        ASSERT_EQ(servers.setHost(server, "203.0.113.1"), Result::Ok);
        ASSERT_EQ(servers.setPort(server, NatLab::kServerPort), Result::Ok);
        const std::int32_t user = 1'000'000;
        ASSERT_EQ(servers.assign(server, user), Result::Ok);
        ASSERT_EQ(servers.start(server), Result::Ok);

        const auto* discovered = PollFor(servers, *queue, "StunNetworkDiscovered", 40s);
        ASSERT_NE(discovered, nullptr) << "discovery never concluded";
        EXPECT_EQ(discovered->numbers.at(0), server);
        EXPECT_EQ(discovered->numbers.at(1), static_cast<std::int64_t>(behaviour.type));

        const bool usable = StunTypeUsable(behaviour.type);
        EXPECT_EQ(servers.usable(server), usable);
        const StunEndpoint mapped = servers.mapped(server).value();
        switch (behaviour.type) {
            case StunNetworkType::Open:
            case StunNetworkType::SymmetricFirewall:
                EXPECT_EQ(mapped, (StunEndpoint{NatLab::kOpenClientAddress, requestPort}));
                break;
            case StunNetworkType::Blocked:
                EXPECT_EQ(mapped, StunEndpoint{});
                break;
            default:
                EXPECT_EQ(mapped.address, NatLab::kRouterAddress) << mapped.text();
                if (usable) {
                    EXPECT_EQ(mapped.port, requestPort) << "these NATs keep the port";
                }
        }

        int context = 0;
        if (!usable) {
            EXPECT_FALSE(servers.userMapping(user).has_value());
            EXPECT_EQ(servers.preparePort(user, &context), Result::NotAvailable);
        } else {
            EXPECT_EQ(servers.userMapping(user), mapped);
            ASSERT_EQ(servers.preparePort(user, &context), Result::Ok);
            const auto* ready = PollFor(servers, *queue, "StunPortReady", 15s);
            ASSERT_NE(ready, nullptr) << "the prepared port never resolved";
            EXPECT_EQ(ready->numbers, (std::vector<std::int64_t>{
                                          user, -1, reinterpret_cast<std::intptr_t>(&context), 0}));
            const auto taken = servers.takeMappedPort(user);
            ASSERT_TRUE(taken.has_value());
            EXPECT_EQ(taken->first, 9000);
            EXPECT_EQ(taken->second, (StunEndpoint{NatLab::kRouterAddress, 9000}));
        }
    }

    capture.Stop();
    // Behind the blocking router nothing of the client's reaches the server.
    EXPECT_EQ(capture.Dissect("-Y classicstun").empty(),
              behaviour.type == StunNetworkType::Blocked);
    const auto malformed = capture.Dissect("-Y _ws.malformed");
    EXPECT_TRUE(malformed.empty()) << malformed.front();
}

INSTANTIATE_TEST_SUITE_P(
    Behaviours, StunNatTest,
    ::testing::Values(Behaviour{"open", StunNetworkType::Open},
                      Behaviour{"firewall", StunNetworkType::SymmetricFirewall},
                      Behaviour{"full-cone", StunNetworkType::FullCone},
                      Behaviour{"restricted-cone", StunNetworkType::RestrictedCone},
                      Behaviour{"port-restricted-cone", StunNetworkType::PortRestrictedCone},
                      Behaviour{"symmetric", StunNetworkType::Symmetric},
                      Behaviour{"blocked", StunNetworkType::Blocked}),
    [](const auto& instance) {
        std::string name = instance.param.name;
        std::erase(name, '-');
        return name;
    });

}  // namespace
