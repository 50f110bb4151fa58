// Two engine processes call each other over IAX2 on loopback, each with a
// JACK dummy server: this process drives its engine through the library's
// exports, the other runs iax_engine_peer. Each side's tone must be found in
// what the other plays, digits must pass both ways, and either side may
// hang up with the other told the right cause; with a shared secret the
// call is challenged and encrypted. A plain call is captured on lo and must
// read as clean IAX2 to tshark, voice both ways in mini frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "export_events.h"
#include "jack_dummy_server.h"
#include "jack_tone_probe.h"
#include "jack_tone_source.h"
#include "peer_process.h"
#include "ringova_engine.h"
#include "tshark_capture.h"

namespace {

using namespace std::chrono_literals;
using RingovaTest::PollFor;
using RingovaTest::WaitForExportEvent;

struct Scenario {
    const char* name;
    bool engineDials;
    const char* secret;
    bool peerHangsUp;
};

class IaxTwoEnginesTest : public ::testing::TestWithParam<Scenario> {
  protected:
    void SetUp() override {
        setenv("RINGOVA_SIP_ADDRESS", "127.0.0.1", 1);
        ASSERT_TRUE(sound_.Start("ia" + std::to_string(getpid()), 8000, 128));
        InitializeApplicationHandler();
        RingovaTest::RecordExportEvents();
        enginePort_ = FreeUdpPort();
        ASSERT_EQ(RingovaTest::WithoutLeakChecks([&] {
                      return InitCallManager(GetCurrentApplicationHandler(), FreeUdpPort(),
                                             enginePort_);
                  }),
                  0);
        started_ = true;
    }

    void TearDown() override {
        if (started_) {
            EXPECT_EQ(DestroyCallManager(), 0);
        }
    }

    // The first line of the peer's output that starts with `word`, once it
    // has been written.
    std::optional<std::string> PeerSays(const std::string& word, std::chrono::milliseconds limit) {
        return RingovaTest::WaitForLogLine(peer_->logPath(), word, limit);
    }

    void StartPeer(std::uint16_t peerPort) {
        const Scenario& scenario = GetParam();
        const std::string directory =
            TestDirectory(std::string("iax_two_engines_") + scenario.name);
        peer_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{
                IAX_ENGINE_PEER, "ib" + std::to_string(getpid()) + "-" + std::to_string(++peers_),
                std::to_string(peerPort), "127.0.0.1:" + std::to_string(enginePort_),
                scenario.secret, scenario.engineDials ? "answer" : "dial",
                scenario.peerHangsUp ? "hangup" : "wait"},
            directory + "/peer.log");
    }

    RingovaTest::JackDummyServer sound_;
    bool started_ = false;
    std::uint16_t enginePort_ = 0;
    std::unique_ptr<PeerProcess> peer_;
    // Each peer runs a JACK server of its own name: one that just ended may
    // still be going away.
    static inline int peers_ = 0;
};

TEST_P(IaxTwoEnginesTest, ToneEachWayDigitsAndHangup) {
    const Scenario& scenario = GetParam();
    const std::uint16_t peerPort = FreeUdpPort();
    // Alice exists before the peer can call her.
    const std::int32_t alice =
        AddUser(1, "alice", scenario.secret, ("127.0.0.1:" + std::to_string(peerPort)).c_str(), "",
                "Alice", "100");
    ASSERT_GE(alice, 0);
    ASSERT_EQ(AddUserCodec(alice, 0), 0);
    // Past the call numbers an encrypted frame is cipher text to a dissector
    // without the key, so only plain calls are held to a clean dissection.
    const bool plain = *scenario.secret == '\0';
    const std::string ports =
        "udp port " + std::to_string(enginePort_) + " or udp port " + std::to_string(peerPort);
    std::optional<RingovaTest::TsharkCapture> capture;
    if (plain) {
        capture.emplace(ports,
                        TestDirectory(std::string("iax_two_engines_capture_") + scenario.name) +
                            "/call.pcapng");
    }
    StartPeer(peerPort);
    ASSERT_TRUE(PeerSays("ready", 15s)) << "see " << peer_->logPath();
    RingovaTest::JackToneSource microphone(sound_.Name(), 1000, 0.3);
    RingovaTest::JackToneProbe speaker(sound_.Name(), 3s);

    std::int32_t call = -1;
    if (scenario.engineDials) {
        ASSERT_EQ(CallCreate(alice, "bob", &call), 0);
        const auto accepted = WaitForExportEvent("CallAccept", 10s);
        ASSERT_TRUE(accepted) << "see " << peer_->logPath();
        EXPECT_EQ(accepted->value, 1) << "the far end answered";
    } else {
        const auto created = WaitForExportEvent("CallCreated", 10s);
        ASSERT_TRUE(created) << "see " << peer_->logPath();
        call = created->id;
        ASSERT_EQ(CallAccept(call), 0);
    }
    for (int i = 0; i < 150 && microphone.ConnectTo("^PortAudio:in_") == 0; ++i) PollFor(20ms);
    for (int i = 0; i < 150 && speaker.ConnectFrom("^PortAudio:out_") == 0; ++i) PollFor(20ms);
    PollFor(2500ms);
    EXPECT_GT(speaker.ToneAmplitude(440, 1s), 0.1) << "the far end's tone did not play here";
    EXPECT_LT(speaker.ToneAmplitude(1000, 1s), 0.01) << "our own tone came back";

    ASSERT_EQ(CallSendDtmf(call, 5), 0);
    const auto digit = WaitForExportEvent("CallRecvDTMF", 5s);
    ASSERT_TRUE(digit);
    EXPECT_EQ(digit->value, 11);
    const auto heard = PeerSays("heard", 5s);
    ASSERT_TRUE(heard) << "see " << peer_->logPath();
    double atOurTone = 0;
    double atItsTone = 1;
    std::istringstream(heard->substr(6)) >> atOurTone >> atItsTone;
    EXPECT_GT(atOurTone, 0.1) << *heard;
    EXPECT_LT(atItsTone, 0.01) << *heard;
    EXPECT_EQ(PeerSays("dtmf", 5s).value_or(""), "dtmf 5");

    if (scenario.peerHangsUp) {
        const auto hangup = WaitForExportEvent("CallHangup", 5s);
        ASSERT_TRUE(hangup);
        EXPECT_EQ(hangup->id, call);
        EXPECT_EQ(hangup->value, 16);
    } else {
        EXPECT_EQ(CallHangup(call), 0);
        EXPECT_EQ(PeerSays("hangup", 5s).value_or(""), "hangup 16");
    }
    EXPECT_FALSE(WaitForExportEvent("CallFailure", 200ms));
    EXPECT_EQ(peer_->Wait(10s), std::optional<int>(0));
    EXPECT_FALSE(PeerSays("error", 0ms)) << "see " << peer_->logPath();
    if (!capture) return;

    capture->Stop();
    const std::string asIax = "-d udp.port==" + std::to_string(enginePort_) +
                              ",iax2 -d udp.port==" + std::to_string(peerPort) + ",iax2 ";
    EXPECT_EQ(capture->Dissect(asIax + "-Y _ws.malformed"), std::vector<std::string>{});
    EXPECT_EQ(capture->Dissect(asIax + "-Y \"_ws.expert.severity >= 8388608\""),
              std::vector<std::string>{});
    EXPECT_EQ(capture->Dissect(asIax + "-Y iax2").size(), capture->Dissect("").size());
    // At least 1.5 s of the 2.5 s of talk each way, at 50 frames a second.
    for (const std::uint16_t from : {enginePort_, peerPort}) {
        const auto voice = capture->Dissect(
            asIax + "-Y \"iax2.packet_type == 0 && udp.srcport == " + std::to_string(from) + "\"");
        EXPECT_GT(voice.size(), 75u) << "mini voice frames from port " << from;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, IaxTwoEnginesTest,
    ::testing::Values(Scenario{"EngineCallsPlain", true, "", false},
                      Scenario{"PeerCallsPlainAndHangsUp", false, "", true},
                      Scenario{"EngineCallsEncryptedPeerHangsUp", true, "shared-secret", true},
                      Scenario{"PeerCallsEncrypted", false, "shared-secret", false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
