// Two engines call each other on iLBC through SIP: each side's sound device
// plays a tone into the call, and each must hear the other's tone at its
// frequency and level, in RTP packets of the mode's payload type, size and
// timestamp step that tshark dissects cleanly. Both modes: they share one
// encoding name, so a mode the SDP misreads leaves one side deaf.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ilbc_call_checks.h"
#include "support/manager_harness.h"
#include "support/tone_audio_layer.h"
#include "tshark_capture.h"

namespace {

using namespace std::chrono_literals;

constexpr double kAmplitude = 8000.0;

struct IlbcMode {
    std::int32_t codec;
    int payloadType;
    int payloadBytes;
    int timestampStep;
};

void PrintTo(const IlbcMode& mode, std::ostream* out) {
    *out << "codec " << mode.codec;
}

class SipIlbcCallTest : public ::testing::TestWithParam<IlbcMode> {};

TEST_P(SipIlbcCallTest, ToneBothWaysInWellFormedPackets) {
    const std::int32_t codec = GetParam().codec;
    const int timestampStep = GetParam().timestampStep;
    constexpr double kAliceTone = 600.0;
    constexpr double kBobTone = 1000.0;
    ToneAudioLayer aliceDevice(kAliceTone, kAmplitude);
    ToneAudioLayer bobDevice(kBobTone, kAmplitude);
    HarnessOptions aliceOptions;
    aliceOptions.audio = &aliceDevice;
    HarnessOptions bobOptions;
    bobOptions.audio = &bobDevice;
    ManagerHarness alice(FreeUdpPort(), "127.0.0.1", aliceOptions);
    ManagerHarness bob(FreeUdpPort(), "127.0.0.1", bobOptions);
    const std::string mode = std::to_string(timestampStep / 8);
    const auto ports = [](std::uint16_t base) {
        return "udp portrange " + std::to_string(base) + "-" + std::to_string(base + 1);
    };
    RingovaTest::TsharkCapture capture(
        ports(alice.rtpBase()) + " or " + ports(bob.rtpBase()),
        std::string(RINGOVA_BINARY_DIR) + "/sip_ilbc_" + mode + ".pcapng");

    const auto aliceUser = AddLoopbackUser(
        alice, "alice", "127.0.0.1:" + std::to_string(bob.manager().sipPort()), {codec, 29});
    AddLoopbackUser(bob, "bob", "127.0.0.1:9", {codec, 29});
    std::int32_t aliceCall = -1;
    ASSERT_EQ(alice.manager().callCreate(aliceUser, "bob", &aliceCall), Result::Ok);
    const auto offered = bob.WaitFor("CallCreated", 5s);
    ASSERT_TRUE(offered);
    const auto bobCall = static_cast<std::int32_t>(offered->numbers.at(1));
    ASSERT_EQ(bob.manager().callAccept(bobCall), Result::Ok);
    // Each side reports the codec before its call counts as answered.
    for (ManagerHarness* side : {&bob, &alice}) {
        const auto negotiated = side->WaitFor("CallCodecNegotiated", 5s);
        ASSERT_TRUE(negotiated);
        EXPECT_EQ(negotiated->numbers.back(), codec);
    }
    ASSERT_TRUE(alice.WaitFor("CallAccept", 5s));
    std::this_thread::sleep_for(3s);
    const auto aliceHeard = aliceDevice.Played();
    const auto bobHeard = bobDevice.Played();
    EXPECT_EQ(alice.manager().callHangup(aliceCall), Result::Ok);
    EXPECT_TRUE(bob.WaitFor("CallHangup", 5s));
    capture.Stop();

    ASSERT_GE(aliceHeard.size(), 8000u);
    ASSERT_GE(bobHeard.size(), 8000u);
    std::cout << "iLBC " << mode << " ms over SIP: alice hears "
              << RingovaTest::ToneAmplitude(aliceHeard, kBobTone) << " at " << kBobTone
              << " Hz, bob hears " << RingovaTest::ToneAmplitude(bobHeard, kAliceTone) << " at "
              << kAliceTone << " Hz (sent " << kAmplitude << ")\n";
    EXPECT_NEAR(RingovaTest::ToneAmplitude(aliceHeard, kBobTone), kAmplitude, kAmplitude * 0.3);
    EXPECT_NEAR(RingovaTest::ToneAmplitude(bobHeard, kAliceTone), kAmplitude, kAmplitude * 0.3);
    EXPECT_LT(RingovaTest::ToneAmplitude(aliceHeard, kAliceTone), kAmplitude * 0.1);
    EXPECT_LT(RingovaTest::ToneAmplitude(bobHeard, kBobTone), kAmplitude * 0.1);

    RingovaTest::ExpectOneFramePerPacket(capture, alice.rtpBase(), bob.rtpBase(),
                                         GetParam().payloadType, GetParam().payloadBytes,
                                         timestampStep);
}

INSTANTIATE_TEST_SUITE_P(Modes, SipIlbcCallTest,
                         ::testing::Values(IlbcMode{27, 97, 50, 240}, IlbcMode{28, 98, 38, 160}),
                         [](const ::testing::TestParamInfo<IlbcMode>& instance) {
                             return "Ilbc" + std::to_string(instance.param.timestampStep / 8);
                         });

}  // namespace
