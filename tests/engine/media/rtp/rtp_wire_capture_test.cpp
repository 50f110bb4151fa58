// The wire format as a third party reads it: a capture on lo of two sources
// talking, with one DTMF digit, dissected by tshark.
#include <gtest/gtest.h>

#include <map>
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

constexpr uint16_t kPortA = 31500;
constexpr uint16_t kPortB = 31502;
const std::string kCapture = std::string(RINGOVA_BINARY_DIR) + "/rtp_wire_capture.pcapng";

std::vector<std::string> Dissect(const RingovaTest::TsharkCapture& capture,
                                 const std::string& options) {
    const std::string decode = "-d udp.port==" + std::to_string(kPortA) +
                               ",rtp -d udp.port==" + std::to_string(kPortB) +
                               ",rtp -d udp.port==" + std::to_string(kPortA + 1) +
                               ",rtcp -d udp.port==" + std::to_string(kPortB + 1) + ",rtcp ";
    return capture.Dissect(decode + options);
}

RtpMediaStreamSource::Settings Side(uint16_t local, uint16_t remote) {
    RtpMediaStreamSource::Settings s;
    s.codec = CodecId::Ulaw;
    s.localAddress = "127.0.0.1";
    s.localPort = local;
    s.remoteAddress = "127.0.0.1";
    s.remotePort = remote;
    return s;
}

}  // namespace

TEST(RtpWireCapture, TsharkSeesWellFormedRtpRtcpAndTelephoneEvents) {
    RingovaTest::TsharkCapture capture(
        "udp portrange " + std::to_string(kPortA) + "-" + std::to_string(kPortB + 1), kCapture);
    {
        RtpMediaStreamSource a(Side(kPortA, kPortB));
        RtpMediaStreamSource b(Side(kPortB, kPortA));
        ASSERT_EQ(a.Open(), Result::Ok);
        ASSERT_EQ(b.Open(), Result::Ok);
        ASSERT_EQ(a.Start(), Result::Ok);
        ASSERT_EQ(b.Start(), Result::Ok);
        RingovaTest::PacedDevice deviceA(a, 1000, 8000);
        RingovaTest::PacedDevice deviceB(b, 600, 8000);
        std::this_thread::sleep_for(1s);
        ASSERT_EQ(a.SendDtmf(1, 100), Result::Ok);
        // oRTP's first reports leave a few seconds in.
        std::this_thread::sleep_for(7s);
    }
    capture.Stop();

    EXPECT_TRUE(Dissect(capture, "-Y _ws.malformed").empty()) << "malformed packets";
    EXPECT_TRUE(Dissect(capture, "-Y \"_ws.expert.severity >= 6291456\"").empty())
        << "dissector warnings or errors";

    std::map<std::string, int> rtpBySender;
    for (const auto& line :
         Dissect(capture, "-Y \"rtp && !rtpevent\" -T fields -e udp.srcport -e rtp.p_type"))
        ++rtpBySender[line];
    EXPECT_GE((rtpBySender[std::to_string(kPortA) + "\t0\n"]), 300);
    EXPECT_GE((rtpBySender[std::to_string(kPortB) + "\t0\n"]), 300);

    const std::vector<std::string> events = Dissect(
        capture,
        "-Y rtpevent -T fields -e udp.srcport -e rtpevent.event_id -e rtpevent.end_of_event "
        "-e rtpevent.volume -e rtpevent.duration");
    const std::vector<std::string> expected = {"31500\t1\t0\t10\t0\n", "31500\t1\t0\t10\t200\n",
                                               "31500\t1\t0\t10\t400\n", "31500\t1\t1\t10\t600\n"};
    EXPECT_EQ(events, expected);

    std::map<std::string, int> rtcpBySender;
    for (const auto& line : Dissect(capture, "-Y rtcp -T fields -e udp.srcport"))
        ++rtcpBySender[line];
    EXPECT_GE((rtcpBySender[std::to_string(kPortA + 1) + "\n"]), 1) << "RTCP from A";
    EXPECT_GE((rtcpBySender[std::to_string(kPortB + 1) + "\n"]), 1) << "RTCP from B";
    EXPECT_TRUE(Dissect(capture,
                        "-Y \"rtcp && !(rtcp.pt == 200 || rtcp.pt == 201 || rtcp.pt == 202 || "
                        "rtcp.pt == 203)\"")
                    .empty());
}
