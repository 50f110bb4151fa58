// A call between the engine, driven through the library's exports, and a real
// baresip that answers at once: audio must flow both ways. The engine's sound
// device is a JACK dummy server, where a tone source feeds the engine's
// capture port and a probe listens to its playback port; baresip sends its
// own tone and records what it receives. The server runs at 8 kHz, the
// engine's own rate, or at a rate of its own (48 and 44.1 kHz, as JACK and
// USB headsets do), which the engine converts: the tones must keep their
// frequencies and levels.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "jack_dummy_server.h"
#include "jack_tone_probe.h"
#include "jack_tone_source.h"
#include "ringova_engine.h"
#include "support/baresip_peer.h"
#include "support/exports_session.h"
#include "support/peer_process.h"
#include "tone_analysis.h"
#include "wave_file.h"

namespace {

using namespace std::chrono_literals;

constexpr double kEngineTone = 1000;  // into the engine's microphone
constexpr double kEngineToneAmplitude = 0.3;
constexpr int kBaresipTone = 440;
// The level of baresip's tone as the engine plays it on a device at its own
// 8 kHz, where nothing is converted (measured): what every other rate must
// match.
constexpr double kBaresipToneAmplitude = 0.432;
// What PortAudio's JACK host API calls the engine's ports.
const std::string kCapturePorts = "^PortAudio:in_";
const std::string kPlaybackPorts = "^PortAudio:out_";

double LevelDb(double amplitude, double reference) {
    return 20 * std::log10(amplitude / reference);
}

struct Event {
    std::string what;
    int32_t call;
    int32_t value;
};
std::vector<Event> events;

void OnCreated(int32_t, int32_t call, const char*) {
    events.push_back({"CallCreated", call, 0});
}
void OnAccept(int32_t call, int32_t, int32_t farEnd) {
    events.push_back({"CallAccept", call, farEnd});
}
void OnHangup(int32_t call, int32_t cause) {
    events.push_back({"CallHangup", call, cause});
}
void OnFailure(int32_t call, int32_t cause) {
    events.push_back({"CallFailure", call, cause});
}

struct Direction {
    const char* name;
    bool engineDials;
    int deviceRate;
};
void PrintTo(const Direction& direction, std::ostream* out) {
    *out << direction.name;
}

class SipBaresipCallTest : public ::testing::TestWithParam<Direction> {
  protected:
    void SetUp() override {
        events.clear();
        ASSERT_TRUE(sound_.Start("rgb" + std::to_string(getpid()), GetParam().deviceRate, 128));
        InitializeApplicationHandler();
        SetCallCreatedCbk(OnCreated);
        SetCallAcceptCbk(OnAccept);
        SetCallHangupCbk(OnHangup);
        SetCallFailureCbk(OnFailure);
        ASSERT_EQ(ExportsSession::Start("call"), 0);
        started_ = true;
    }

    void TearDown() override {
        if (started_) {
            EXPECT_EQ(DestroyCallManager(), 0);
        }
    }

    // Polls the engine's events until one named `what` arrives.
    std::optional<Event> WaitFor(const std::string& what, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            PollEvents();
            for (const auto& event : events) {
                if (event.what == what) return event;
            }
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

    RingovaTest::JackDummyServer sound_;
    bool started_ = false;
};

TEST_P(SipBaresipCallTest, ToneEachWay) {
    const bool engineDials = GetParam().engineDials;
    BaresipPeer peer(GetParam().name, kBaresipTone, "bob");
    const std::string host = "127.0.0.1:" + std::to_string(peer.port());
    // The user's domain is the engine's own address: baresip calls
    // sip:alice@127.0.0.1, and the engine finds alice by that.
    const int32_t alice =
        AddUser(0, "alice", "alice-secret", host.c_str(), "127.0.0.1", "Alice", nullptr);
    ASSERT_GE(alice, 0);
    for (const int32_t codec : {0, 6, 29}) ASSERT_EQ(AddUserCodec(alice, codec), 0);
    RingovaTest::JackToneSource microphone(sound_.Name(), kEngineTone, kEngineToneAmplitude);
    RingovaTest::JackToneProbe speaker(sound_.Name(), 3s);

    int32_t call = -1;
    if (engineDials) {
        ASSERT_EQ(CallCreate(alice, "bob", &call), 0);
        const auto accepted = WaitFor("CallAccept", 10s);
        ASSERT_TRUE(accepted) << "see " << peer.logPath();
        EXPECT_EQ(accepted->call, call);
        EXPECT_EQ(accepted->value, 1) << "the far end answered";
    } else {
        ASSERT_TRUE(peer.Dial("sip:alice@127.0.0.1:" + std::to_string(GetSipPort())));
        const auto created = WaitFor("CallCreated", 10s);
        ASSERT_TRUE(created) << "see " << peer.logPath();
        call = created->call;
        ASSERT_EQ(CallAccept(call), 0);
        const auto accepted = WaitFor("CallAccept", 5s);
        ASSERT_TRUE(accepted);
        EXPECT_EQ(accepted->value, 0) << "the local user answered";
    }
    ASSERT_TRUE(
        ExportsSession::ConnectWithin([&] { return microphone.ConnectTo(kCapturePorts); }, 3s));
    ASSERT_TRUE(
        ExportsSession::ConnectWithin([&] { return speaker.ConnectFrom(kPlaybackPorts); }, 3s));
    ExportsSession::Talk(2500ms);

    // The last second the engine played: baresip's tone alone.
    const std::vector<float> played = speaker.Recent(1s);
    EXPECT_NEAR(RingovaTest::DominantFrequency(played, speaker.rate(), kBaresipTone - 20,
                                               kBaresipTone + 20, 0.5),
                kBaresipTone, 2);
    EXPECT_NEAR(LevelDb(speaker.ToneAmplitude(kBaresipTone, 1s), kBaresipToneAmplitude), 0, 1);
    EXPECT_LT(speaker.ToneAmplitude(kEngineTone, 1s), 0.01) << "the engine's own tone came back";

    if (engineDials) {
        ASSERT_TRUE(peer.Hangup());
        const auto hangup = WaitFor("CallHangup", 5s);
        ASSERT_TRUE(hangup);
        EXPECT_EQ(hangup->call, call);
        EXPECT_EQ(hangup->value, 16);
    } else {
        EXPECT_EQ(CallHangup(call), 0);
    }
    EXPECT_FALSE(WaitFor("CallFailure", 200ms));

    const auto received = ExportsSession::Recording(peer);
    ASSERT_GE(received.size(), 16000u)
        << "less than 2 s of call audio reached baresip; see " << peer.logPath();
    const std::span<const float> lastSecond(received.end() - 8000, received.end());
    EXPECT_NEAR(
        RingovaTest::DominantFrequency(lastSecond, 8000, kEngineTone - 20, kEngineTone + 20, 0.5),
        kEngineTone, 2);
    EXPECT_NEAR(
        LevelDb(RingovaTest::ToneAmplitude(lastSecond, 8000, kEngineTone), kEngineToneAmplitude), 0,
        1);
}

INSTANTIATE_TEST_SUITE_P(Calls, SipBaresipCallTest,
                         ::testing::Values(Direction{"EngineCallsBaresip", true, 8000},
                                           Direction{"BaresipCallsEngine", false, 8000},
                                           Direction{"EngineCallsBaresipOn48kHz", true, 48000},
                                           Direction{"BaresipCallsEngineOn44kHz", false, 44100}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
