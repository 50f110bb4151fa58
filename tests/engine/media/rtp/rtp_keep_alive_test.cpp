// A stopped source's keep-alive: what reaches the peer's RTP and RTCP ports,
// and when the source refuses to send one.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "loopback_settings.h"
#include "media/rtp/rtp_media_stream_source.h"
#include "udp_peer.h"

namespace {

using CrvMedia::RtpMediaStreamSource;
using RingovaTest::UdpPeer;

constexpr uint16_t kPorts = 31400;

TEST(RtpKeepAlive, AStoppedSourceSendsAnEmptyPacketOfAnUnusedTypeAndAReceiverReport) {
    UdpPeer rtp(kPorts + 2);
    UdpPeer rtcp(kPorts + 3);
    RtpMediaStreamSource source(Loopback(CrvMedia::CodecId::Ulaw, 0, kPorts, kPorts + 2));
    EXPECT_FALSE(source.SendKeepAlive()) << "not open";
    ASSERT_EQ(source.Open(), Result::Ok);
    ASSERT_TRUE(source.SendKeepAlive());

    const auto packet = rtp.Receive(1000);
    ASSERT_TRUE(packet);
    const auto fields = RingovaTest::ParseRtp(*packet);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->payloadType, RtpMediaStreamSource::kKeepAlivePayloadType);
    EXPECT_TRUE(fields->payload.empty());
    // A compound packet: a receiver report of no sources first (RFC 3550),
    // then the SDES of the same SSRC.
    const auto report = rtcp.Receive(1000);
    ASSERT_TRUE(report);
    ASSERT_GE(report->size(), 16u);
    EXPECT_EQ((*report)[0], 0x80) << "version 2, no report blocks";
    EXPECT_EQ((*report)[1], 201);
    EXPECT_EQ(((*report)[2] << 8 | (*report)[3]), 1);
    const std::vector<uint8_t> ssrc(report->begin() + 4, report->begin() + 8);
    EXPECT_EQ(ssrc, std::vector<uint8_t>(packet->begin() + 8, packet->begin() + 12));
    EXPECT_EQ((*report)[9], 202) << "SDES follows";
    EXPECT_EQ(report->size() % 4, 0u);

    // A running source sends media (its keep-alive), and a source whose peer
    // is unknown has nowhere to send.
    ASSERT_EQ(source.Start(), Result::Ok);
    EXPECT_FALSE(source.SendKeepAlive());
    source.Close();
    auto settings = Loopback(CrvMedia::CodecId::Ulaw, 0, kPorts + 4, 0);
    settings.remoteAddress.clear();
    RtpMediaStreamSource nowhere(settings);
    ASSERT_EQ(nowhere.Open(), Result::Ok);
    EXPECT_FALSE(nowhere.SendKeepAlive());
}

}  // namespace
