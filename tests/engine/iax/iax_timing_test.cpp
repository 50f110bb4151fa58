// The layer's timing, driven by a clock the test moves one millisecond at a
// time: retransmission intervals and the timeout, transfer probes, voice
// timestamps, call numbers and the port search.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <numeric>
#include <string>
#include <vector>

#include "iax_frame.h"
#include "iax_ies.h"
#include "iax_layer.h"
#include "iax_protocol.h"
#include "manual_clock.h"
#include "udp_probe.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using IaxTest::ManualClock;
using IaxTest::UdpProbe;

constexpr std::uint16_t kBasePort = 41000;

struct Arrival {
    std::uint64_t atMs;
    Iax::ParsedFrame::Kind kind;
    Iax::FullFrameHeader header;
    std::uint16_t miniTimestamp;
};

struct Timeline {
    std::vector<Arrival> arrivals;
    std::vector<std::pair<std::uint64_t, Iax::EventType>> events;
};

class Endpoint {
  public:
    Endpoint() { port = layer.Init(kBasePort).value_or(0); }
    ManualClock clock;
    Iax::Layer layer{clock};
    int port;
};

// Moves the clock 1 ms at a time for `ms`, letting the layer run and noting
// what reaches each probe and what the layer reports, relative to `startMs`.
void Advance(Endpoint& endpoint, std::uint64_t& nowMs, std::uint64_t ms,
             std::vector<std::pair<const UdpProbe*, Timeline*>> watched) {
    for (std::uint64_t step = 0; step <= ms; ++step) {
        while (auto event = endpoint.layer.GetEvent(false)) {
            watched.front().second->events.emplace_back(nowMs, event->type);
        }
        for (auto& [probe, timeline] : watched) {
            while (auto datagram = probe->Take()) {
                const Iax::ParsedFrame frame = Iax::ParseFrame(*datagram);
                timeline->arrivals.push_back({nowMs, frame.kind, frame.full, frame.miniTimestamp});
            }
        }
        if (step < ms) {
            endpoint.clock.AdvanceMs(1);
            ++nowMs;
        }
    }
}

std::vector<std::uint64_t> Times(const Timeline& timeline, std::uint32_t subclass,
                                 bool withRetries = true) {
    std::vector<std::uint64_t> times;
    for (const Arrival& arrival : timeline.arrivals) {
        if (arrival.kind == Iax::ParsedFrame::kFull && arrival.header.type == Iax::kIaxControl &&
            arrival.header.subclass == subclass && (withRetries || !arrival.header.retransmitted)) {
            times.push_back(arrival.atMs);
        }
    }
    return times;
}

TEST(IaxTiming, AnUnansweredFrameIsRetriedFourTimesThenTimesOut) {
    struct Case {
        int pingMs;
        std::vector<std::uint64_t> intervals;
        std::uint64_t timeoutAfterLast;
    };
    const Case cases[] = {
        {30, {60, 240, 960, 3840}, 4000},
        {3, {10, 40, 160, 640}, 2560},
        {600, {1200, 4000, 4000, 4000}, 4000},
        {2500, {4000, 4000, 4000, 4000}, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pingMs);
        Endpoint endpoint;
        ASSERT_GT(endpoint.port, 0);
        UdpProbe registrar(kBasePort + 100);
        Iax::Session* session = endpoint.layer.NewSession();
        session->pingMs = c.pingMs;
        ASSERT_EQ(endpoint.layer.Register(session, "127.0.0.1:" + std::to_string(registrar.Port()),
                                          "alice", "secret", 60),
                  Iax::Status::kOk);
        Timeline timeline;
        std::uint64_t now = 0;
        const std::uint64_t total =
            std::accumulate(c.intervals.begin(), c.intervals.end(), std::uint64_t{0}) +
            c.timeoutAfterLast;
        Advance(endpoint, now, total + 50, {{&registrar, &timeline}});

        std::vector<std::uint64_t> expected{0};
        for (const std::uint64_t interval : c.intervals)
            expected.push_back(expected.back() + interval);
        EXPECT_EQ(Times(timeline, Iax::kRegReq), expected);
        for (std::size_t i = 0; i < timeline.arrivals.size(); ++i) {
            EXPECT_EQ(timeline.arrivals[i].header.retransmitted, i > 0) << i;
            EXPECT_EQ(timeline.arrivals[i].header.outSequence, 0) << "a retry is the same frame";
        }
        ASSERT_EQ(timeline.events.size(), 1u);
        EXPECT_EQ(timeline.events[0].first, expected.back() + c.timeoutAfterLast);
        EXPECT_EQ(timeline.events[0].second, Iax::kEventTimeout);
    }
}

// A hand-driven peer's frames.
Bytes PeerFrame(std::uint16_t destination, std::uint8_t outSequence, std::uint8_t inSequence,
                std::uint8_t subclass, const Iax::IeWriter& ies = {}) {
    Iax::FullFrameHeader header;
    header.sourceCall = 77;
    header.destinationCall = destination;
    header.timestamp = 10u * outSequence;
    header.outSequence = outSequence;
    header.inSequence = inSequence;
    header.type = Iax::kIaxControl;
    header.subclass = subclass;
    return Iax::EncodeFullFrame(header, ies.Data());
}

TEST(IaxTiming, TransferProbesAreRetriedAtMostEverySecondThenRefused) {
    Endpoint endpoint;
    UdpProbe peer(kBasePort + 200);
    UdpProbe target(kBasePort + 300);
    peer.SendTo(static_cast<std::uint16_t>(endpoint.port),
                PeerFrame(0, 0, 0, Iax::kNew, Iax::IeWriter().U32(Iax::kIeFormat, 4)));
    std::uint64_t now = 0;
    Timeline atPeer;
    Timeline atTarget;
    Advance(endpoint, now, 5, {{&peer, &atPeer}, {&target, &atTarget}});
    ASSERT_EQ(atPeer.events.size(), 1u);
    ASSERT_EQ(atPeer.events[0].second, Iax::kEventConnect);
    const std::uint16_t callNumber = atPeer.arrivals.at(0).header.sourceCall;

    Iax::IeWriter request;
    request.Address(Iax::kIeApparentAddress, IaxTest::Loopback(target.Port()))
        .U16(Iax::kIeCallNumber, 99)
        .U32(Iax::kIeTransferId, 1234);
    peer.SendTo(static_cast<std::uint16_t>(endpoint.port),
                PeerFrame(callNumber, 1, 1, Iax::kTxReq, request));
    const std::uint64_t start = now;
    Advance(endpoint, now, 3400, {{&peer, &atPeer}, {&target, &atTarget}});

    std::vector<std::uint64_t> probes = Times(atTarget, Iax::kTxCnt);
    for (auto& time : probes) time -= start;
    EXPECT_EQ(probes, (std::vector<std::uint64_t>{0, 60, 300, 1260, 2260}));
    for (const Arrival& arrival : atTarget.arrivals) EXPECT_EQ(arrival.header.destinationCall, 99);
    std::vector<std::uint64_t> rejects = Times(atPeer, Iax::kTxRej, false);
    ASSERT_EQ(rejects.size(), 1u);
    EXPECT_EQ(rejects[0] - start, 3260u);
}

TEST(IaxTiming, FramesAreTakenInSequenceOnlyAndRepliesAreNotRetried) {
    Endpoint endpoint;
    UdpProbe peer(kBasePort + 500);
    const auto port = static_cast<std::uint16_t>(endpoint.port);
    peer.SendTo(port, PeerFrame(0, 0, 0, Iax::kNew));
    std::uint64_t now = 0;
    Timeline timeline;
    Advance(endpoint, now, 1, {{&peer, &timeline}});
    ASSERT_EQ(timeline.events.size(), 1u);
    const std::uint16_t callNumber = timeline.arrivals.at(0).header.sourceCall;

    struct Step {
        const char* name;
        std::uint8_t outSequence;
        std::uint8_t subclass;
        int event;  // -1: none
        std::uint8_t reply;
        std::uint8_t replyInSequence;
    };
    const Step steps[] = {
        {"in order", 1, Iax::kQuelch, Iax::kEventQuelch, Iax::kAck, 2},
        {"repeated", 1, Iax::kQuelch, -1, Iax::kAck, 2},
        {"one missing before it", 3, Iax::kUnquelch, -1, Iax::kVnak, 2},
        {"the missing one", 2, Iax::kUnquelch, Iax::kEventUnquelch, Iax::kAck, 3},
    };
    const std::uint64_t droppedBefore = endpoint.layer.DroppedFrames();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        peer.SendTo(port, PeerFrame(callNumber, step.outSequence, 1, step.subclass));
        Timeline seen;
        Advance(endpoint, now, 1, {{&peer, &seen}});
        ASSERT_EQ(seen.events.size(), step.event < 0 ? 0u : 1u);
        if (step.event >= 0) {
            EXPECT_EQ(seen.events[0].second, step.event);
        }
        ASSERT_EQ(seen.arrivals.size(), 1u);
        EXPECT_EQ(seen.arrivals[0].header.subclass, step.reply);
        EXPECT_EQ(seen.arrivals[0].header.inSequence, step.replyInSequence);
    }
    EXPECT_EQ(endpoint.layer.DroppedFrames() - droppedBefore, 2u);
    Timeline later;
    Advance(endpoint, now, 10000, {{&peer, &later}});
    EXPECT_TRUE(later.arrivals.empty()) << "acknowledgements and VNAK are never retried";
}

TEST(IaxTiming, VoiceFollowsItsPredictionAndRealignsAfterAGap) {
    enum Kind { kVoice, kDtmf, kPing };
    struct Step {
        std::uint64_t atMs;
        Kind kind;
        int samples;
        std::uint32_t format;
        std::uint32_t timestamp;
        Iax::ParsedFrame::Kind frame;
    };
    constexpr auto kFull = Iax::ParsedFrame::kFull;
    constexpr auto kMini = Iax::ParsedFrame::kMini;
    const Step steps[] = {
        {20, kVoice, 160, 4, 20, kFull},  // first voice: full, on the 20 ms grid
        {40, kVoice, 160, 4, 40, kMini},
        {61, kVoice, 160, 4, 60, kMini},    // a late sender keeps the grid
        {75, kVoice, 160, 4, 80, kMini},    // and so does an early one
        {400, kVoice, 160, 4, 400, kMini},  // 300 ms of silence: realigned
        {430, kVoice, 160, 4, 420, kMini},
        {431, kDtmf, 0, 0, 423, kFull},  // other frames stay behind the last one
        {432, kPing, 0, 0, 432, kFull},
        {751, kVoice, 160, 4, 760, kMini},  // realigned up to the next 20 ms
        {780, kVoice, 240, 4, 780, kMini},
        {800, kVoice, 160, 2, 810, kFull},      // a new format goes in full
        {65530, kVoice, 160, 2, 65540, kFull},  // the upper 16 bits changed
        {65550, kVoice, 160, 2, 65560, kMini},
    };
    Endpoint endpoint;
    UdpProbe peer(kBasePort + 400);
    Iax::Session* session = endpoint.layer.NewSession();
    Iax::CallRequest request;
    request.destination = "127.0.0.1:" + std::to_string(peer.Port()) + "/100";
    request.format = 4;
    ASSERT_EQ(endpoint.layer.Call(session, request), Iax::Status::kOk);
    std::uint64_t now = 0;
    Timeline ignored;
    Advance(endpoint, now, 0, {{&peer, &ignored}});
    std::uint32_t upper = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.atMs);
        Timeline timeline;
        Advance(endpoint, now, step.atMs - now, {{&peer, &ignored}});
        const Bytes payload(step.samples / 8, 0x55);
        switch (step.kind) {
            case kVoice:
                ASSERT_EQ(endpoint.layer.SendVoice(session, step.format, payload, step.samples),
                          Iax::Status::kOk);
                break;
            case kDtmf:
                ASSERT_EQ(endpoint.layer.SendDtmf(session, '5'), Iax::Status::kOk);
                break;
            case kPing:
                ASSERT_EQ(endpoint.layer.SendIax(session, Iax::kPing), Iax::Status::kOk);
                break;
        }
        Advance(endpoint, now, 0, {{&peer, &timeline}});
        // Retries of the unanswered call request are not what this looks at.
        std::erase_if(timeline.arrivals, [](const Arrival& a) {
            return a.kind == Iax::ParsedFrame::kFull && a.header.type == Iax::kIaxControl &&
                   a.header.subclass == Iax::kNew;
        });
        ASSERT_EQ(timeline.arrivals.size(), 1u);
        const Arrival& sent = timeline.arrivals[0];
        EXPECT_EQ(sent.kind, step.frame);
        if (sent.kind == kFull) {
            EXPECT_EQ(sent.header.timestamp, step.timestamp);
            upper = sent.header.timestamp & 0xffff0000u;
        } else {
            EXPECT_EQ(upper | sent.miniTimestamp, step.timestamp);
        }
    }
}

TEST(IaxTiming, CallNumbersWrapBackToOneAndPassOverLiveSessions) {
    for (const bool firstStaysAlive : {false, true}) {
        SCOPED_TRACE(firstStaysAlive);
        Endpoint endpoint;
        Iax::Session* first = endpoint.layer.NewSession();
        ASSERT_EQ(first->CallNumber(), 1);
        if (!firstStaysAlive) endpoint.layer.DestroySession(first);
        for (int i = 2; i <= Iax::kMaxCallNumber; ++i) {
            Iax::Session* session = endpoint.layer.NewSession();
            ASSERT_EQ(session->CallNumber(), i);
            endpoint.layer.DestroySession(session);
        }
        Iax::Session* wrapped = endpoint.layer.NewSession();
        EXPECT_EQ(wrapped->CallNumber(), firstStaysAlive ? 2 : 1);
    }
}

TEST(IaxTiming, ATakenPortMovesTheLayerToTheNextFreeOne) {
    struct Case {
        int preferred;
        int taken;
        int bound;
    };
    for (const Case c : {Case{42500, 0, 42500}, Case{42510, 1, 42511}, Case{42520, 3, 42523},
                         Case{0, 1, Iax::kDefaultPort + 1}}) {
        SCOPED_TRACE(c.preferred);
        const int first = c.preferred == 0 ? Iax::kDefaultPort : c.preferred;
        std::vector<int> holders;
        for (int i = 0; i < c.taken; ++i) {
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(first + i));
            ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            holders.push_back(fd);
        }
        ManualClock clock;
        Iax::Layer layer(clock);
        EXPECT_EQ(layer.Init(static_cast<std::uint16_t>(c.preferred)), c.bound);
        for (const int fd : holders) close(fd);
    }
}

TEST(IaxTiming, TheSocketHoldsOnlyTheAddressItWasGiven) {
    struct Case {
        const char* address;  // null: every address
        const char* takenOn;  // the preferred port is held there first; null: free
        int bound;            // relative to the preferred port
        bool otherAddressFree;
    };
    const Case cases[] = {
        {"127.0.0.1", nullptr, 0, true},   {"127.0.0.1", "127.0.0.1", 1, true},
        {"127.0.0.1", "0.0.0.0", 1, true}, {nullptr, nullptr, 0, false},
        {nullptr, "127.0.0.2", 1, false},
    };
    int preferred = 42600;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address ? c.address : "any") + " taken on " +
                     (c.takenOn ? c.takenOn : "none"));
        preferred += 10;
        int holder = -1;
        if (c.takenOn) {
            holder = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in where{};
            where.sin_family = AF_INET;
            where.sin_port = htons(static_cast<std::uint16_t>(preferred));
            inet_pton(AF_INET, c.takenOn, &where.sin_addr);
            ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
        }
        ManualClock clock;
        Iax::Layer layer(clock);
        in_addr address{htonl(INADDR_ANY)};
        if (c.address) inet_pton(AF_INET, c.address, &address);
        const int port = layer.Init(static_cast<std::uint16_t>(preferred), address).value_or(0);
        if (holder >= 0) close(holder);
        EXPECT_EQ(port, preferred + c.bound);
        EXPECT_EQ(IaxTest::Bindable("127.0.0.3", port), c.otherAddressFree);
        EXPECT_FALSE(IaxTest::Bindable("127.0.0.1", port));
    }
}

}  // namespace
