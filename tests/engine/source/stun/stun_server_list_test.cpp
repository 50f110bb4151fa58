// The server list run by a test clock over a scripted request channel: when
// requests go out, which answers count, what is concluded and reported.

#include "stun_server_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "appl_event_queue.h"
#include "media/rtp/rtp_port_manager.h"
#include "stun_message.h"
#include "support/peer_process.h"
#include "support/recording_handler.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const StunEndpoint kServer{0xCB007101, 3478};
const StunEndpoint kChanged{0xCB007102, 3479};
const StunEndpoint kLocal{0x0A4D0002, 40000};
const StunEndpoint kPublic{0xCB0071FE, 40000};

// Records what is sent and hands out what the test queued, at the test's
// clock.
class ScriptedChannel final : public StunChannel {
  public:
    struct Sent {
        std::int64_t atMs;
        StunEndpoint to;
        Bytes datagram;
    };
    explicit ScriptedChannel(const std::int64_t& clock) : clock_(clock) {}

    bool send(const StunEndpoint& to, std::span<const std::uint8_t> datagram) override {
        sent.push_back({clock_, to, Bytes(datagram.begin(), datagram.end())});
        return true;
    }
    std::optional<std::size_t> receive(std::span<std::uint8_t> buffer,
                                       StunEndpoint& from) override {
        if (inbox.empty()) {
            return std::nullopt;
        }
        const auto [sender, datagram] = inbox.front();
        inbox.pop_front();
        from = sender;
        std::copy_n(datagram.begin(), std::min(datagram.size(), buffer.size()), buffer.begin());
        return datagram.size();
    }
    StunEndpoint localTowards(const StunEndpoint&) const override { return kLocal; }

    std::vector<Sent> sent;
    std::deque<std::pair<StunEndpoint, Bytes>> inbox;

  private:
    const std::int64_t& clock_;
};

// A Binding Response to `request` telling `mapped` and the server's other
// address.
Bytes Answer(const Bytes& request, const StunEndpoint& mapped) {
    const auto address = [](std::uint16_t type, const StunEndpoint& e) {
        return Bytes{static_cast<std::uint8_t>(type >> 8),
                     static_cast<std::uint8_t>(type),
                     0,
                     8,
                     0,
                     1,
                     static_cast<std::uint8_t>(e.port >> 8),
                     static_cast<std::uint8_t>(e.port),
                     static_cast<std::uint8_t>(e.address >> 24),
                     static_cast<std::uint8_t>(e.address >> 16),
                     static_cast<std::uint8_t>(e.address >> 8),
                     static_cast<std::uint8_t>(e.address)};
    };
    Bytes out = {0x01, 0x01, 0, 24};
    out.insert(out.end(), request.begin() + 4, request.begin() + 20);
    for (const Bytes& attribute : {address(0x0001, mapped), address(0x0005, kChanged)}) {
        out.insert(out.end(), attribute.begin(), attribute.end());
    }
    return out;
}

class StunServerListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto channel = std::make_unique<ScriptedChannel>(clock_);
        channel_ = channel.get();
        StunServerList::Environment environment;
        environment.events = queue_;
        environment.channel = std::move(channel);
        environment.takePort = [this] { return ports_.Allocate(); };
        environment.returnPort = [this](std::uint16_t port) { ports_.Release(port); };
        environment.clockMs = [this] { return clock_; };
        environment.callPortMapped = [this](std::int32_t callId,
                                            std::optional<StunEndpoint> mapped) {
            callPorts_.emplace_back(callId, mapped);
        };
        servers_ = std::make_unique<StunServerList>(std::move(environment));
        ASSERT_EQ(servers_->add(&server_), Result::Ok);
        ASSERT_EQ(servers_->setHost(server_, "203.0.113.1"), Result::Ok);
        ASSERT_EQ(servers_->setPort(server_, kServer.port), Result::Ok);
    }

    void PollAt(std::int64_t ms) {
        clock_ = ms;
        servers_->poll();
        queue_->dispatch();
    }
    // Polls every 100 ms from the current time up to `ms`.
    void RunUntil(std::int64_t ms) {
        for (std::int64_t t = clock_ + 100; t <= ms; t += 100) {
            PollAt(t);
        }
    }
    void Reply(std::size_t request, const StunEndpoint& mapped, const StunEndpoint& from) {
        channel_->inbox.emplace_back(from, Answer(channel_->sent.at(request).datagram, mapped));
    }
    std::vector<std::vector<std::int64_t>> Events(const std::string& operation) const {
        std::vector<std::vector<std::int64_t>> found;
        for (const auto& record : handler_.records()) {
            if (record.operation == operation) {
                found.push_back(record.numbers);
            }
        }
        return found;
    }
    // Discovery to full cone: step 1 and step 3 answered.
    void DiscoverFullCone(const StunEndpoint& server = kServer) {
        ASSERT_EQ(servers_->start(server_), Result::Ok);
        Reply(0, kPublic, server);
        PollAt(clock_ + 50);
        Reply(1, kPublic, kChanged);
        PollAt(clock_ + 50);
        ASSERT_EQ(Events("StunNetworkDiscovered"),
                  (std::vector<std::vector<std::int64_t>>{{server_, 3}}));
    }

    std::int64_t clock_ = 0;
    RecordingHandler handler_;
    std::shared_ptr<ApplEventQueue> queue_ = std::make_shared<ApplEventQueue>(handler_);
    CrvAudio::RtpPortManager ports_{9100, 2};
    ScriptedChannel* channel_ = nullptr;
    std::unique_ptr<StunServerList> servers_;
    std::int32_t server_ = -1;
    std::vector<std::pair<std::int32_t, std::optional<StunEndpoint>>> callPorts_;
};

TEST_F(StunServerListTest, UnansweredRequestIsResentOnScheduleThenBlocked) {
    ASSERT_EQ(servers_->start(server_), Result::Ok);
    RunUntil(9500);
    EXPECT_TRUE(Events("StunNetworkDiscovered").empty());
    PollAt(9600);
    std::vector<std::int64_t> times;
    for (const auto& sent : channel_->sent) {
        times.push_back(sent.atMs);
        EXPECT_EQ(sent.to, kServer);
        EXPECT_EQ(sent.datagram, channel_->sent.front().datagram) << "a resend is the same request";
    }
    EXPECT_EQ(times,
              (std::vector<std::int64_t>{0, 100, 300, 700, 1500, 3100, 4700, 6300, 7900, 9500}));
    EXPECT_EQ(Events("StunNetworkDiscovered"),
              (std::vector<std::vector<std::int64_t>>{{server_, 0}}));
    EXPECT_EQ(servers_->usable(server_), false);

    // Unreachable servers are asked again each period; the same verdict is
    // not reported twice.
    RunUntil(39500);
    EXPECT_EQ(channel_->sent.size(), 10u);
    RunUntil(50000);
    EXPECT_EQ(channel_->sent.at(10).atMs, 39600);
    EXPECT_EQ(Events("StunNetworkDiscovered").size(), 1u);
}

TEST_F(StunServerListTest, ChangeRequestIsAnsweredOnlyFromTheOtherAddress) {
    ASSERT_EQ(servers_->start(server_), Result::Ok);
    Reply(0, kPublic, kServer);
    PollAt(50);
    ASSERT_EQ(channel_->sent.size(), 2u);
    EXPECT_EQ(channel_->sent[1].to, kServer);
    EXPECT_EQ(channel_->sent[1].datagram.size(), 28u) << "with CHANGE-REQUEST";
    EXPECT_EQ(channel_->sent[1].datagram.back(), 6) << "change IP and port";
    Reply(1, kPublic, kServer);
    PollAt(60);
    EXPECT_TRUE(Events("StunNetworkDiscovered").empty())
        << "an answer from the address asked to change proves nothing";
    Reply(1, kPublic, kChanged);
    PollAt(70);
    EXPECT_EQ(Events("StunNetworkDiscovered"),
              (std::vector<std::vector<std::int64_t>>{{server_, 3}}));
    EXPECT_EQ(servers_->mapped(server_), kPublic);
    EXPECT_EQ(servers_->usable(server_), true);
}

TEST_F(StunServerListTest, ForeignOrBrokenAnswersAreDropped) {
    ASSERT_EQ(servers_->start(server_), Result::Ok);
    const Bytes genuine = Answer(channel_->sent[0].datagram, kPublic);
    Bytes otherId = genuine;
    otherId[10] ^= 0xFF;
    Bytes errorType = genuine;
    errorType[1] = 0x11;
    Bytes oversized = genuine;
    oversized.resize(3000);
    oversized[3] = static_cast<std::uint8_t>(3000 - 20);
    oversized[2] = static_cast<std::uint8_t>((3000 - 20) >> 8);
    struct Case {
        const char* what;
        StunEndpoint from;
        Bytes datagram;
    };
    const std::vector<Case> cases = {
        {"another transaction", kServer, otherId},
        {"from another port", {kServer.address, 3479}, genuine},
        {"from another host", {0x0A000001, kServer.port}, genuine},
        {"cut short", kServer, Bytes(genuine.begin(), genuine.end() - 3)},
        {"an error response", kServer, errorType},
        {"longer than any answer", kServer, oversized},
    };
    for (const Case& c : cases) {
        channel_->inbox.emplace_back(c.from, c.datagram);
        PollAt(clock_ + 10);
        EXPECT_EQ(channel_->sent.size(), 1u) << c.what;
    }
    channel_->inbox.emplace_back(kServer, genuine);
    PollAt(clock_ + 10);
    EXPECT_EQ(channel_->sent.size(), 2u) << "the genuine answer still counts";
}

TEST_F(StunServerListTest, NewHostTakesOverAtTheNextStart) {
    ASSERT_EQ(servers_->start(server_), Result::Ok);
    ASSERT_EQ(servers_->setHost(server_, "198.51.100.7"), Result::Ok);
    RunUntil(300);
    EXPECT_EQ(channel_->sent.back().to, kServer) << "the running discovery keeps its server";
    Reply(0, kPublic, kServer);
    PollAt(clock_ + 10);
    EXPECT_EQ(channel_->sent.back().datagram.size(), 28u) << "its answer still counts";
    ASSERT_EQ(servers_->stop(server_), Result::Ok);
    ASSERT_EQ(servers_->start(server_), Result::Ok);
    EXPECT_EQ(channel_->sent.back().to, (StunEndpoint{0xC6336407, kServer.port}));
}

TEST_F(StunServerListTest, RemovingAServerTakesItFromTheDefaultAndItsUsers) {
    DiscoverFullCone();
    ASSERT_EQ(servers_->assign(server_, 7), Result::Ok);
    ASSERT_EQ(servers_->setDefault(server_), Result::Ok);
    EXPECT_EQ(servers_->defaultServer(), server_);
    EXPECT_EQ(servers_->userMapping(7), kPublic);
    EXPECT_EQ(servers_->remove(server_), Result::Ok);
    EXPECT_EQ(servers_->defaultServer(), -1);
    EXPECT_FALSE(servers_->userMapping(7).has_value());
    EXPECT_EQ(servers_->remove(server_), Result::NotAvailable);
}

TEST_F(StunServerListTest, RefreshesFollowTheSetPeriod) {
    ASSERT_EQ(servers_->setRefreshPeriod(server_, 60), Result::Ok);
    DiscoverFullCone();
    const std::int64_t discoveredAt = clock_;
    const std::size_t requests = channel_->sent.size();
    RunUntil(discoveredAt + 59999);
    EXPECT_EQ(channel_->sent.size(), requests);
    RunUntil(discoveredAt + 60050);
    ASSERT_EQ(channel_->sent.size(), requests + 1);
    EXPECT_GE(channel_->sent.back().atMs, discoveredAt + 60000);
    EXPECT_EQ(channel_->sent.back().datagram.size(), 20u) << "a refresh asks for no change";
    const StunEndpoint moved{kPublic.address, 40002};
    Reply(requests, moved, kServer);
    PollAt(clock_ + 10);
    EXPECT_EQ(servers_->mapped(server_), moved);
    EXPECT_EQ(Events("StunNetworkDiscovered").size(), 1u) << "a refresh is no new discovery";
}

TEST_F(StunServerListTest, EveryAcceptedPortPreparationIsReportedOnce) {
    // The mapping requests go to a loopback port nobody answers on.
    const StunEndpoint silent{0x7F000001, FreeUdpPort()};
    ASSERT_EQ(servers_->setHost(server_, "127.0.0.1"), Result::Ok);
    ASSERT_EQ(servers_->setPort(server_, silent.port), Result::Ok);
    const std::int32_t user = 500;
    ASSERT_EQ(servers_->assign(server_, user), Result::Ok);
    int first = 1;
    int second = 2;
    EXPECT_EQ(servers_->preparePort(user, &first), Result::NotAvailable)
        << "not usable before discovery";
    DiscoverFullCone(silent);

    ASSERT_EQ(servers_->preparePort(user, &first), Result::Ok);
    const std::int64_t askedAt = clock_;
    RunUntil(askedAt + 9500);
    EXPECT_TRUE(Events("StunPortReady").empty());
    RunUntil(askedAt + 9700);
    const auto context = [](int& c) { return reinterpret_cast<std::intptr_t>(&c); };
    EXPECT_EQ(Events("StunPortReady"),
              (std::vector<std::vector<std::int64_t>>{{user, -1, context(first), -1}}));

    ASSERT_EQ(servers_->preparePort(user, &second), Result::Ok)
        << "the failed mapping's port is free";
    ASSERT_EQ(servers_->stop(server_), Result::Ok);
    queue_->dispatch();
    EXPECT_EQ(Events("StunPortReady").back(),
              (std::vector<std::int64_t>{user, -1, context(second), -1}));
    EXPECT_EQ(ports_.Allocate(), 9100) << "both ports went back to the pool";
    EXPECT_EQ(ports_.Allocate(), 9102);
}

TEST_F(StunServerListTest, CallPortsStayTheCallsAndForgottenUsersLoseTheirMappings) {
    const StunEndpoint silent{0x7F000001, FreeUdpPort()};
    ASSERT_EQ(servers_->setHost(server_, "127.0.0.1"), Result::Ok);
    ASSERT_EQ(servers_->setPort(server_, silent.port), Result::Ok);
    const std::int32_t user = 500;
    const std::int32_t call = 42;
    ASSERT_EQ(servers_->assign(server_, user), Result::Ok);
    const std::uint16_t callPort = ports_.Allocate();
    EXPECT_FALSE(servers_->mapCallPort(user, call, callPort)) << "not usable before discovery";
    DiscoverFullCone(silent);

    ASSERT_TRUE(servers_->mapCallPort(user, call, callPort));
    int context = 0;
    ASSERT_EQ(servers_->preparePort(user, &context), Result::Ok);
    EXPECT_FALSE(servers_->takeMappedPort(user)) << "a call's port is not the user's to take";
    RunUntil(clock_ + 9700);
    EXPECT_EQ(callPorts_, (decltype(callPorts_){{call, std::nullopt}}))
        << "the waiting call hears of the failure once";
    EXPECT_EQ(Events("StunPortReady").size(), 1u) << "only the prepared port is the client's";
    EXPECT_EQ(ports_.Allocate(), callPort + 2)
        << "the call keeps its port; the prepared one is free";
    ports_.Release(static_cast<std::uint16_t>(callPort + 2));

    ASSERT_EQ(servers_->preparePort(user, &context), Result::Ok);
    ASSERT_TRUE(servers_->mapCallPort(user, call + 1, callPort));
    EXPECT_FALSE(servers_->releaseCallPort(call + 1)) << "released before it resolved";
    servers_->forgetUser(user);
    EXPECT_EQ(ports_.Allocate(), callPort + 2) << "the forgotten user's port went back";
    EXPECT_FALSE(servers_->userMapping(user));
    EXPECT_EQ(servers_->preparePort(user, &context), Result::NotAvailable) << "the user has no server any more";
    const std::size_t sent = channel_->sent.size();
    RunUntil(clock_ + 40000);
    EXPECT_EQ(Events("StunPortReady").size(), 1u) << "nothing is reported for a removed user";
    EXPECT_EQ(callPorts_.size(), 1u);
    EXPECT_GT(channel_->sent.size(), sent) << "the server itself keeps refreshing";
}

}  // namespace
