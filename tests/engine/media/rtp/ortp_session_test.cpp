#include "media/rtp/ortp_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "udp_peer.h"

using CrvMedia::OrtpSession;
using namespace RingovaTest;

namespace {

// Ports of this test alone (see rtp_media_stream_source_test.cpp).
constexpr uint16_t kSessionPort = 31340;
constexpr uint16_t kPeerPort = 31344;

std::unique_ptr<OrtpSession> LoopbackSession() {
    OrtpSession::Config config;
    config.localAddress = "127.0.0.1";
    config.localPort = kSessionPort;
    auto session = OrtpSession::Create(config);
    if (session != nullptr) session->SetRemote("127.0.0.1", kPeerPort);
    return session;
}

// The first payload byte of every packet Receive hands out until it has none.
std::vector<uint8_t> Drain(OrtpSession& session) {
    std::vector<uint8_t> marks;
    OrtpSession::Packet packet;
    while (session.Receive(packet)) {
        marks.push_back(packet.length > 0 ? packet.payload[0] : 0);
    }
    return marks;
}

}  // namespace

TEST(OrtpSession, HandsOutWhatOneReadFoundAndLeavesLaterPacketsForTheNextRead) {
    const auto session = LoopbackSession();
    ASSERT_NE(session, nullptr);
    const UdpPeer peer(kPeerPort);
    const auto send = [&](uint8_t mark) {
        std::vector<uint8_t> packet = MakeRtp(0, mark, mark * 160u, {});
        packet.resize(packet.size() + 160, mark);
        peer.SendTo(kSessionPort, packet);
    };

    // Loopback datagrams are queued at the receiver before sendto returns.
    for (const uint8_t mark : {1, 2, 3}) send(mark);
    session->ReadSockets();
    send(4);
    EXPECT_EQ(Drain(*session), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Drain(*session), std::vector<uint8_t>{}) << "a read hands each packet out once";

    session->ReadSockets();
    EXPECT_EQ(Drain(*session), std::vector<uint8_t>{4});
    session->ReadSockets();
    EXPECT_EQ(Drain(*session), std::vector<uint8_t>{});
}
