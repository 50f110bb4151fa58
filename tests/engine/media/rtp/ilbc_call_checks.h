#pragma once

// What an iLBC call must show, wherever its two ends run: each side hears the
// other's tone, and the wire carries one frame per RTP packet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tshark_capture.h"

namespace RingovaTest {

// Amplitude of the frequency component in the signal's second half (past the
// call's start), by correlation with a sine and a cosine.
inline double ToneAmplitude(const std::vector<int16_t>& signal, double frequency) {
    const size_t begin = signal.size() / 2;
    double sine = 0.0;
    double cosine = 0.0;
    for (size_t n = begin; n < signal.size(); ++n) {
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(n) / 8000.0;
        sine += signal[n] * std::sin(phase);
        cosine += signal[n] * std::cos(phase);
    }
    return 2.0 * std::hypot(sine, cosine) / static_cast<double>(signal.size() - begin);
}

// The captured RTP on the two ports dissects cleanly; every audio packet has
// the payload type and size of one frame, and each direction's timestamps step
// by one frame (a frame the loaded machine delivered late may leave a gap of
// whole frames, the step itself never varies). Telephone events (4-byte
// payloads of another type) are left aside.
inline void ExpectOneFramePerPacket(const TsharkCapture& capture, uint16_t portA, uint16_t portB,
                                    int payloadType, int payloadBytes, int timestampStep) {
    const std::string decode = "-d udp.port==" + std::to_string(portA) +
                               ",rtp -d udp.port==" + std::to_string(portB) + ",rtp ";
    EXPECT_TRUE(capture.Dissect(decode + "-Y _ws.malformed").empty()) << "malformed packets";
    const auto packets = capture.Dissect(
        decode + "-Y rtp -T fields -e udp.srcport -e rtp.p_type -e udp.length -e rtp.timestamp");
    std::map<std::string, std::vector<long long>> timestamps;
    std::set<std::string> shapes;
    for (const std::string& line : packets) {
        std::istringstream fields(line);
        std::string port;
        int type = 0;
        int udpLength = 0;
        long long timestamp = 0;
        fields >> port >> type >> udpLength >> timestamp;
        // UDP header 8 bytes, RTP header 12 bytes.
        const int payload = udpLength - 8 - 12;
        if (type != payloadType && payload == 4) continue;
        shapes.insert(std::to_string(type) + "/" + std::to_string(payload));
        timestamps[port].push_back(timestamp);
    }
    EXPECT_EQ(shapes, (std::set<std::string>{std::to_string(payloadType) + "/" +
                                             std::to_string(payloadBytes)}));
    EXPECT_EQ(timestamps.size(), 2u);
    for (const auto& [port, stamps] : timestamps) {
        SCOPED_TRACE(port);
        ASSERT_GE(stamps.size(), 50u);
        size_t single = 0;
        for (size_t i = 1; i < stamps.size(); ++i) {
            const long long step = stamps[i] - stamps[i - 1];
            ASSERT_GT(step, 0);
            ASSERT_EQ(step % timestampStep, 0);
            single += step == timestampStep;
        }
        EXPECT_GE(single * 100, (stamps.size() - 1) * 95);
    }
}

}  // namespace RingovaTest
