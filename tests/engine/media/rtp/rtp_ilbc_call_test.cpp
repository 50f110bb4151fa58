// Two RTP media sources on 127.0.0.1 talking iLBC, each side fed a tone by a
// paced device: each must play the other's tone at its frequency and level,
// and tshark must read one frame per packet at the mode's size and timestamp
// step.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Amplitude of the frequency component in the signal's second half (past any
// start-up), by correlation with a sine and a cosine.
double ToneAmplitude(const std::vector<int16_t>& signal, double frequency) {
    const size_t begin = signal.size() / 2;
    double sine = 0.0;
    double cosine = 0.0;
    for (size_t n = begin; n < signal.size(); ++n) {
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(n) / 8000.0;
        sine += signal[n] * std::sin(phase);
        cosine += signal[n] * std::cos(phase);
    }
    const double count = static_cast<double>(signal.size() - begin);
    return 2.0 * std::hypot(sine, cosine) / count;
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
        ASSERT_EQ(a.Open(), 0);
        ASSERT_EQ(b.Open(), 0);
        ASSERT_EQ(a.Start(), 0);
        ASSERT_EQ(b.Start(), 0);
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
    std::cout << "iLBC " << mode << " ms: A hears " << ToneAmplitude(playedA, kToneB) << " at "
              << kToneB << " Hz, B hears " << ToneAmplitude(playedB, kToneA) << " at " << kToneA
              << " Hz (sent " << kAmplitude << ")\n";
    // Each side hears the other's tone near its level, and hardly its own.
    EXPECT_NEAR(ToneAmplitude(playedA, kToneB), kAmplitude, kAmplitude * 0.3);
    EXPECT_NEAR(ToneAmplitude(playedB, kToneA), kAmplitude, kAmplitude * 0.3);
    EXPECT_LT(ToneAmplitude(playedA, kToneA), kAmplitude * 0.1);
    EXPECT_LT(ToneAmplitude(playedB, kToneB), kAmplitude * 0.1);

    const std::string decode = "-d udp.port==" + std::to_string(kPortA) +
                               ",rtp -d udp.port==" + std::to_string(kPortB) + ",rtp ";
    EXPECT_TRUE(capture.Dissect(decode + "-Y _ws.malformed").empty()) << "malformed packets";
    const auto packets = capture.Dissect(decode +
                                         "-Y rtp -T fields -e udp.srcport -e rtp.p_type -e "
                                         "udp.length -e rtp.timestamp");
    std::map<std::string, std::vector<long long>> timestamps;
    std::set<std::string> shapes;
    for (const std::string& line : packets) {
        std::istringstream fields(line);
        std::string port;
        int payloadType = 0;
        int udpLength = 0;
        long long timestamp = 0;
        fields >> port >> payloadType >> udpLength >> timestamp;
        // UDP header 8 bytes, RTP header 12 bytes.
        shapes.insert(std::to_string(payloadType) + "/" + std::to_string(udpLength - 8 - 12));
        timestamps[port].push_back(timestamp);
    }
    EXPECT_EQ(shapes, (std::set<std::string>{std::to_string(c.payloadType) + "/" +
                                             std::to_string(c.payloadBytes)}));
    for (const auto& [port, stamps] : timestamps) {
        SCOPED_TRACE(port);
        ASSERT_GE(stamps.size(), 50u);
        // A frame the loaded machine's device thread delivered late may leave a
        // gap of whole frames; the step itself never varies.
        size_t single = 0;
        for (size_t i = 1; i < stamps.size(); ++i) {
            const long long step = stamps[i] - stamps[i - 1];
            ASSERT_GT(step, 0);
            ASSERT_EQ(step % c.timestampStep, 0);
            single += step == c.timestampStep;
        }
        EXPECT_GE(single * 100, (stamps.size() - 1) * 95);
    }
    EXPECT_EQ(timestamps.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Modes, RtpIlbcCallTest,
                         testing::Values(CallCase{CodecId::Ilbc20, 98, 38, 160},
                                         CallCase{CodecId::Ilbc30, 97, 50, 240}),
                         [](const testing::TestParamInfo<CallCase>& p) {
                             return "Ilbc" + std::to_string(p.param.timestampStep / 8);
                         });

}  // namespace
