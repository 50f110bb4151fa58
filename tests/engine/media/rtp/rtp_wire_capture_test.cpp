// The wire format as a third party reads it: a capture on lo of two sources
// talking, with one DTMF digit, dissected by tshark.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media/rtp/rtp_media_stream_source.h"
#include "paced_device.h"

using CrvMedia::CodecId;
using CrvMedia::RtpMediaStreamSource;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kPortA = 31500;
constexpr uint16_t kPortB = 31502;
const std::string kCapture = std::string(RINGOVA_BINARY_DIR) + "/rtp_wire_capture.pcapng";

// tshark capturing the test's own ports, started and stopped by its pid.
class Capture {
  public:
    Capture() {
        int err[2];
        if (pipe(err) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(err[1], STDERR_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            const std::string filter = "udp portrange " + std::to_string(kPortA) + "-" + std::to_string(kPortB + 1);
            execlp("tshark", "tshark", "-i", "lo", "-f", filter.c_str(), "-w", kCapture.c_str(), nullptr);
            _exit(127);
        }
        close(err[1]);
        // tshark says so on stderr once it captures.
        std::string said;
        char c;
        while (said.find("Capturing on") == std::string::npos && read(err[0], &c, 1) == 1) said += c;
        errors_ = err[0];
    }
    ~Capture() { Stop(); }

    void Stop() {
        if (pid_ <= 0) return;
        std::this_thread::sleep_for(300ms);  // let the last packets reach the file
        kill(pid_, SIGINT);
        waitpid(pid_, nullptr, 0);
        close(errors_);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int errors_ = -1;
};

std::vector<std::string> Dissect(const std::string& options) {
    const std::string decode = " -d udp.port==" + std::to_string(kPortA) + ",rtp -d udp.port==" +
                               std::to_string(kPortB) + ",rtp -d udp.port==" + std::to_string(kPortA + 1) +
                               ",rtcp -d udp.port==" + std::to_string(kPortB + 1) + ",rtcp ";
    const std::string command = "tshark -r " + kCapture + decode + options + " 2>/dev/null";
    std::vector<std::string> lines;
    FILE* out = popen(command.c_str(), "r");
    char line[512];
    while (out != nullptr && fgets(line, sizeof line, out) != nullptr) lines.emplace_back(line);
    if (out != nullptr) pclose(out);
    return lines;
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
    Capture capture;
    {
        RtpMediaStreamSource a(Side(kPortA, kPortB));
        RtpMediaStreamSource b(Side(kPortB, kPortA));
        ASSERT_EQ(a.Open(), 0);
        ASSERT_EQ(b.Open(), 0);
        ASSERT_EQ(a.Start(), 0);
        ASSERT_EQ(b.Start(), 0);
        RingovaTest::PacedDevice deviceA(a, 1000, 8000);
        RingovaTest::PacedDevice deviceB(b, 600, 8000);
        std::this_thread::sleep_for(1s);
        ASSERT_EQ(a.SendDtmf(1, 100), 0);
        // oRTP's first reports leave a few seconds in.
        std::this_thread::sleep_for(7s);
    }
    capture.Stop();

    EXPECT_TRUE(Dissect("-Y _ws.malformed").empty()) << "malformed packets";
    EXPECT_TRUE(Dissect("-Y \"_ws.expert.severity >= 6291456\"").empty()) << "dissector warnings or errors";

    std::map<std::string, int> rtpBySender;
    for (const auto& line : Dissect("-Y \"rtp && !rtpevent\" -T fields -e udp.srcport -e rtp.p_type"))
        ++rtpBySender[line];
    EXPECT_GE((rtpBySender[std::to_string(kPortA) + "\t0\n"]), 300);
    EXPECT_GE((rtpBySender[std::to_string(kPortB) + "\t0\n"]), 300);

    const std::vector<std::string> events =
        Dissect("-Y rtpevent -T fields -e udp.srcport -e rtpevent.event_id -e rtpevent.end_of_event "
                "-e rtpevent.volume -e rtpevent.duration");
    const std::vector<std::string> expected = {"31500\t1\t0\t10\t0\n", "31500\t1\t0\t10\t200\n",
                                               "31500\t1\t0\t10\t400\n", "31500\t1\t1\t10\t600\n"};
    EXPECT_EQ(events, expected);

    std::map<std::string, int> rtcpBySender;
    for (const auto& line : Dissect("-Y rtcp -T fields -e udp.srcport")) ++rtcpBySender[line];
    EXPECT_GE((rtcpBySender[std::to_string(kPortA + 1) + "\n"]), 1) << "RTCP from A";
    EXPECT_GE((rtcpBySender[std::to_string(kPortB + 1) + "\n"]), 1) << "RTCP from B";
    EXPECT_TRUE(Dissect("-Y \"rtcp && !(rtcp.pt == 200 || rtcp.pt == 201 || rtcp.pt == 202 || rtcp.pt == 203)\"").empty());
}
