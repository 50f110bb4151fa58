// Two engines call each other on iLBC through SIP: each side's sound device
// plays a tone into the call, and each must hear the other's tone at its
// frequency and level, in RTP packets of the mode's payload type, size and
// timestamp step that tshark dissects cleanly. Only the 30 ms mode: SDP names
// iLBC by its encoding name alone, which the engines read as the 30 ms mode.

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_layer.h"
#include "paced_device.h"
#include "support/manager_harness.h"
#include "tshark_capture.h"

namespace {

using namespace std::chrono_literals;

constexpr double kAmplitude = 8000.0;

// A sound device that plays a tone into the call it is given and keeps what
// the call plays back.
class ToneAudioLayer final : public AudioLayer {
  public:
    explicit ToneAudioLayer(double frequency) : frequency_(frequency) {}

    int start(std::int32_t) override { return 0; }
    int openStreams() override { return 0; }
    std::int32_t defaultInputDevice() const override { return -1; }
    std::int32_t defaultOutputDevice() const override { return -1; }
    void stopStreams() override {}
    void terminate() override {}
    void setLevelQueue(std::shared_ptr<ApplEventQueue>) override {}

    // The microphone and the speaker tables attach the same source; one
    // device serves both.
    int Attach(std::int32_t, CrvMedia::MediaStreamSource* source) override {
        const std::lock_guard lock(mutex_);
        if (!device_)
            device_ = std::make_unique<RingovaTest::PacedDevice>(*source, frequency_, kAmplitude);
        return 0;
    }
    int Detach(std::int32_t, std::int32_t) override {
        const std::lock_guard lock(mutex_);
        if (device_) {
            device_->Stop();
            played_ = device_->Played();
            device_.reset();
        }
        return 0;
    }

    std::vector<std::int16_t> Played() {
        const std::lock_guard lock(mutex_);
        return device_ ? device_->Played() : played_;
    }

  private:
    const double frequency_;
    std::mutex mutex_;
    std::unique_ptr<RingovaTest::PacedDevice> device_;
    std::vector<std::int16_t> played_;
};

// Amplitude of the frequency component in the signal's second half (past the
// call's start), by correlation with a sine and a cosine.
double ToneAmplitude(const std::vector<std::int16_t>& signal, double frequency) {
    const std::size_t begin = signal.size() / 2;
    double sine = 0.0;
    double cosine = 0.0;
    for (std::size_t n = begin; n < signal.size(); ++n) {
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(n) / 8000.0;
        sine += signal[n] * std::sin(phase);
        cosine += signal[n] * std::cos(phase);
    }
    return 2.0 * std::hypot(sine, cosine) / static_cast<double>(signal.size() - begin);
}

std::int32_t AddUser(ManagerHarness& engine, const std::string& name, const std::string& proxy,
                     std::int32_t codec) {
    engine.manager().setSdpAddress(SipManager::SdpAddress::Origin, 0x7f000001);
    engine.manager().setSdpAddress(SipManager::SdpAddress::Connection, 0x7f000001);
    const auto user = engine.AddUser(name, name + "-secret", proxy, "127.0.0.1");
    for (const std::int32_t offered : {codec, 29}) engine.manager().addUserCodec(user, offered);
    return user;
}

// iLBC 30: codec 27 on payload type 97, 50 bytes per 240-sample frame.
constexpr std::int32_t kCodec = 27;
constexpr int kPayloadType = 97;
constexpr int kPayloadBytes = 50;
constexpr int kTimestampStep = 240;

TEST(SipIlbcCallTest, ToneBothWaysInWellFormedPackets) {
    constexpr double kAliceTone = 600.0;
    constexpr double kBobTone = 1000.0;
    ToneAudioLayer aliceDevice(kAliceTone);
    ToneAudioLayer bobDevice(kBobTone);
    HarnessOptions aliceOptions;
    aliceOptions.audio = &aliceDevice;
    HarnessOptions bobOptions;
    bobOptions.audio = &bobDevice;
    ManagerHarness alice(FreeUdpPort(), "127.0.0.1", aliceOptions);
    ManagerHarness bob(FreeUdpPort(), "127.0.0.1", bobOptions);
    const std::string mode = std::to_string(kTimestampStep / 8);
    const auto ports = [](std::uint16_t base) {
        return "udp portrange " + std::to_string(base) + "-" + std::to_string(base + 1);
    };
    RingovaTest::TsharkCapture capture(
        ports(alice.rtpBase()) + " or " + ports(bob.rtpBase()),
        std::string(RINGOVA_BINARY_DIR) + "/sip_ilbc_" + mode + ".pcapng");

    const auto aliceUser =
        AddUser(alice, "alice", "127.0.0.1:" + std::to_string(bob.manager().sipPort()), kCodec);
    AddUser(bob, "bob", "127.0.0.1:9", kCodec);
    std::int32_t aliceCall = -1;
    ASSERT_EQ(alice.manager().callCreate(aliceUser, "bob", &aliceCall), 0);
    const auto offered = bob.WaitFor("CallCreated", 5s);
    ASSERT_TRUE(offered);
    const auto bobCall = static_cast<std::int32_t>(offered->numbers.at(1));
    ASSERT_EQ(bob.manager().callAccept(bobCall), 0);
    // Each side reports the codec before its call counts as answered.
    for (ManagerHarness* side : {&bob, &alice}) {
        const auto negotiated = side->WaitFor("CallCodecNegotiated", 5s);
        ASSERT_TRUE(negotiated);
        EXPECT_EQ(negotiated->numbers.back(), kCodec);
    }
    ASSERT_TRUE(alice.WaitFor("CallAccept", 5s));
    std::this_thread::sleep_for(3s);
    const auto aliceHeard = aliceDevice.Played();
    const auto bobHeard = bobDevice.Played();
    EXPECT_EQ(alice.manager().callHangup(aliceCall), 0);
    EXPECT_TRUE(bob.WaitFor("CallHangup", 5s));
    capture.Stop();

    ASSERT_GE(aliceHeard.size(), 8000u);
    ASSERT_GE(bobHeard.size(), 8000u);
    std::cout << "iLBC " << mode << " ms over SIP: alice hears "
              << ToneAmplitude(aliceHeard, kBobTone) << " at " << kBobTone << " Hz, bob hears "
              << ToneAmplitude(bobHeard, kAliceTone) << " at " << kAliceTone << " Hz (sent "
              << kAmplitude << ")\n";
    EXPECT_NEAR(ToneAmplitude(aliceHeard, kBobTone), kAmplitude, kAmplitude * 0.3);
    EXPECT_NEAR(ToneAmplitude(bobHeard, kAliceTone), kAmplitude, kAmplitude * 0.3);
    EXPECT_LT(ToneAmplitude(aliceHeard, kAliceTone), kAmplitude * 0.1);
    EXPECT_LT(ToneAmplitude(bobHeard, kBobTone), kAmplitude * 0.1);

    const std::string decode = "-d udp.port==" + std::to_string(alice.rtpBase()) +
                               ",rtp -d udp.port==" + std::to_string(bob.rtpBase()) + ",rtp ";
    EXPECT_TRUE(capture.Dissect(decode + "-Y _ws.malformed").empty()) << "malformed packets";
    const auto packets = capture.Dissect(
        decode + "-Y rtp -T fields -e udp.srcport -e rtp.p_type -e udp.length -e rtp.timestamp");
    std::map<std::string, std::vector<long long>> timestamps;
    std::set<std::string> shapes;
    for (const std::string& line : packets) {
        std::istringstream fields(line);
        std::string port;
        int payloadType = 0;
        int udpLength = 0;
        long long timestamp = 0;
        fields >> port >> payloadType >> udpLength >> timestamp;
        // UDP header 8 bytes, RTP header 12 bytes; telephone events are not audio.
        if (payloadType == kPayloadType || udpLength - 8 - 12 != 4)
            shapes.insert(std::to_string(payloadType) + "/" + std::to_string(udpLength - 8 - 12));
        if (payloadType == kPayloadType) timestamps[port].push_back(timestamp);
    }
    EXPECT_EQ(shapes, (std::set<std::string>{std::to_string(kPayloadType) + "/" +
                                             std::to_string(kPayloadBytes)}));
    EXPECT_EQ(timestamps.size(), 2u);
    for (const auto& [port, stamps] : timestamps) {
        SCOPED_TRACE(port);
        ASSERT_GE(stamps.size(), 50u);
        // A frame the loaded machine delivered late may leave a gap of whole
        // frames; the step itself never varies.
        std::size_t single = 0;
        for (std::size_t i = 1; i < stamps.size(); ++i) {
            const long long step = stamps[i] - stamps[i - 1];
            ASSERT_GT(step, 0);
            ASSERT_EQ(step % kTimestampStep, 0);
            single += step == kTimestampStep;
        }
        EXPECT_GE(single * 100, (stamps.size() - 1) * 95);
    }
}

}  // namespace
