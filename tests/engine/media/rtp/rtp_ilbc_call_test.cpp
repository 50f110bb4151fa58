// Two RTP media sources on 127.0.0.1 talking iLBC, each side fed a tone by a
// paced device: each must play the other's tone at its frequency and level,
// and tshark must read one frame per packet at the mode's size and timestamp
// step.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "ilbc_call_checks.h"
#include "media/rtp/rtp_media_stream_source.h"
#include "paced_device.h"
#include "tshark_capture.h"

using CrvMedia::CodecId;
using CrvMedia::RtpMediaStreamSource;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kPortA = 31540;
constexpr uint16_t kPortB = 31542;
constexpr double kToneA = 600.0;
constexpr double kToneB = 1000.0;
constexpr double kAmplitude = 8000.0;

RtpMediaStreamSource::Settings Side(CodecId codec, uint8_t payloadType, uint16_t local,
                                    uint16_t remote) {
    RtpMediaStreamSource::Settings s;
    s.codec = codec;
    s.sendPayloadType = payloadType;
    s.receivePayloadType = payloadType;
    s.localAddress = "127.0.0.1";
    s.localPort = local;
    s.remoteAddress = "127.0.0.1";
    s.remotePort = remote;
    return s;
}

struct CallCase {
    CodecId codec;
    int payloadType;
    int payloadBytes;
    int timestampStep;
};

class RtpIlbcCallTest : public testing::TestWithParam<CallCase> {};

TEST_P(RtpIlbcCallTest, ToneBothWaysInWellFormedPackets) {
    const CallCase& c = GetParam();
    const std::string mode = std::to_string(c.timestampStep / 8);
    RingovaTest::TsharkCapture capture(
        "udp portrange " + std::to_string(kPortA) + "-" + std::to_string(kPortB + 1),
        std::string(RINGOVA_BINARY_DIR) + "/rtp_ilbc_" + mode + ".pcapng");
    std::vector<int16_t> playedA;
    std::vector<int16_t> playedB;
    {
        RtpMediaStreamSource a(Side(c.codec, static_cast<uint8_t>(c.payloadType), kPortA, kPortB));
        RtpMediaStreamSource b(Side(c.codec, static_cast<uint8_t>(c.payloadType), kPortB, kPortA));
        ASSERT_EQ(a.Open(), Result::Ok);
        ASSERT_EQ(b.Open(), Result::Ok);
        ASSERT_EQ(a.Start(), Result::Ok);
        ASSERT_EQ(b.Start(), Result::Ok);
        RingovaTest::PacedDevice deviceA(a, kToneA, kAmplitude);
        RingovaTest::PacedDevice deviceB(b, kToneB, kAmplitude);
        std::this_thread::sleep_for(3s);
        deviceA.Stop();
        deviceB.Stop();
        playedA = deviceA.Played();
        playedB = deviceB.Played();
    }
    capture.Stop();

    ASSERT_GE(playedA.size(), 8000u);
    ASSERT_GE(playedB.size(), 8000u);
    std::cout << "iLBC " << mode << " ms: A hears " << RingovaTest::ToneAmplitude(playedA, kToneB)
              << " at " << kToneB << " Hz, B hears " << RingovaTest::ToneAmplitude(playedB, kToneA)
              << " at " << kToneA << " Hz (sent " << kAmplitude << ")\n";
    // Each side hears the other's tone near its level, and hardly its own.
    EXPECT_NEAR(RingovaTest::ToneAmplitude(playedA, kToneB), kAmplitude, kAmplitude * 0.3);
    EXPECT_NEAR(RingovaTest::ToneAmplitude(playedB, kToneA), kAmplitude, kAmplitude * 0.3);
    EXPECT_LT(RingovaTest::ToneAmplitude(playedA, kToneA), kAmplitude * 0.1);
    EXPECT_LT(RingovaTest::ToneAmplitude(playedB, kToneB), kAmplitude * 0.1);

    RingovaTest::ExpectOneFramePerPacket(capture, kPortA, kPortB, c.payloadType, c.payloadBytes,
                                         c.timestampStep);
}

INSTANTIATE_TEST_SUITE_P(Modes, RtpIlbcCallTest,
                         testing::Values(CallCase{CodecId::Ilbc20, 98, 38, 160},
                                         CallCase{CodecId::Ilbc30, 97, 50, 240}),
                         [](const testing::TestParamInfo<CallCase>& p) {
                             return "Ilbc" + std::to_string(p.param.timestampStep / 8);
                         });

}  // namespace
