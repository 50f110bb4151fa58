// The baresip peer on its own: two instances call each other through the
// control socket, and each one's recording holds the other's tone. The call
// tests with the engine rely on exactly this.

#include "support/baresip_peer.h"

#include <gtest/gtest.h>

#include <thread>

#include "tone_analysis.h"
#include "wave_file.h"

namespace {

using namespace std::chrono_literals;

// The recording of what `peer` received: 8 kHz mono 16-bit, full scale.
std::vector<float> Received(const BaresipPeer& peer) {
    const auto wave = RingovaTest::WaveFile::Load(peer.ReceivedAudioPath());
    EXPECT_TRUE(wave.ValidPcmHeader(8000)) << peer.ReceivedAudioPath();
    return RingovaTest::ToFullScale(wave.Samples());
}

TEST(BaresipPeerTest, TwoPeersHearEachOthersTone) {
    BaresipPeer caller("BaresipPeerTest-caller", 440, "alice");
    BaresipPeer callee("BaresipPeerTest-callee", 1000, "bob");
    EXPECT_EQ(caller.ReceivedAudioPath(), "");
    ASSERT_TRUE(caller.Dial(callee.uri()));
    // Auto-answer connects within a few hundred ms; then 2 s of audio.
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(caller.Hangup());
    std::this_thread::sleep_for(300ms);

    for (const auto& [peer, heard, own] :
         {std::tuple{&caller, 1000.0, 440.0}, std::tuple{&callee, 440.0, 1000.0}}) {
        const auto received = Received(*peer);
        ASSERT_GE(received.size(), 8000u) << peer->logPath();
        // The last second: past the jitter buffer's start.
        const std::span<const float> settled(received.end() - 8000, received.end());
        EXPECT_EQ(RingovaTest::DominantFrequency(settled, 8000), heard) << peer->logPath();
        EXPECT_GT(RingovaTest::ToneAmplitude(settled, 8000, heard), 0.1);
        EXPECT_LT(RingovaTest::ToneAmplitude(settled, 8000, own), 0.01);
    }
    EXPECT_TRUE(caller.Running());
    EXPECT_TRUE(callee.Running());
}

}  // namespace
