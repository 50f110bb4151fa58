// A conference of the local user and two real baresip peers, driven through
// the library's exports: the engine, on a JACK dummy server, calls both
// peers, joins both calls into one conference and starts it. Each peer sends
// its own tone and records what it hears; a tone source feeds the engine's
// microphone and a probe listens to its speaker. Everyone must hear the
// others and never themselves, and a muted peer must drop out both ways.
// The local user's devices can be changed while the conference runs, and the
// engine's own devices come back when it stops.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "jack_dummy_server.h"
#include "jack_tone_probe.h"
#include "jack_tone_source.h"
#include "recorded_tones.h"
#include "ringova_engine.h"
#include "support/baresip_peer.h"
#include "support/exports_session.h"
#include "support/peer_process.h"
#include "tone_analysis.h"
#include "tone_wave_file.h"
#include "wave_file.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ConferenceTest::Amplitude;
using ConferenceTest::kHeard;
using ConferenceTest::kNotHeard;
using ConferenceTest::Second;

constexpr int kToneA = 440;
constexpr int kToneB = 1000;
constexpr double kLocalTone = 1700;
// What the null device records.
constexpr double kNullTone = 2300;
const std::string kCapturePorts = "^PortAudio:in_";
const std::string kPlaybackPorts = "^PortAudio:out_";

std::vector<int32_t> accepted;
std::vector<std::pair<int32_t, int32_t>> left;

void OnAccept(int32_t call, int32_t, int32_t) {
    accepted.push_back(call);
}
void OnLeft(int32_t conference, int32_t call) {
    left.emplace_back(conference, call);
}

class ConferenceBaresipTest : public ::testing::Test {
  protected:
    void SetUp() override {
        accepted.clear();
        left.clear();
        ASSERT_TRUE(sound_.Start("rgc" + std::to_string(getpid()), 8000, 128));
        InitializeApplicationHandler();
        SetCallAcceptCbk(OnAccept);
        SetCallLeftConference(OnLeft);
        ASSERT_EQ(ExportsSession::Start("conference"), 0);
        started_ = true;
    }

    void TearDown() override {
        if (started_) {
            EXPECT_EQ(DestroyCallManager(), 0);
        }
    }

    // Calls the peer from a user of its own; the call id once it answered.
    int32_t Call(const BaresipPeer& peer, const char* name) {
        const std::string host = "127.0.0.1:" + std::to_string(peer.port());
        const int32_t user = AddUser(0, name, "secret", host.c_str(), "127.0.0.1", name, nullptr);
        EXPECT_GE(user, 0);
        EXPECT_EQ(AddUserCodec(user, 0), 0);
        int32_t call = -1;
        EXPECT_EQ(CallCreate(user, "bob", &call), 0);
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            PollEvents();
            if (std::find(accepted.begin(), accepted.end(), call) != accepted.end()) return call;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "no answer; see " << peer.logPath();
        return -1;
    }

    // Feeds the engine's microphone and listens to its speaker on the JACK
    // server, whose ports exist only while the engine's streams are open
    // there.
    static void ConnectJack(RingovaTest::JackToneSource& microphone,
                            RingovaTest::JackToneProbe& speaker) {
        ASSERT_TRUE(
            ExportsSession::ConnectWithin([&] { return microphone.ConnectTo(kCapturePorts); }, 3s));
        ASSERT_TRUE(
            ExportsSession::ConnectWithin([&] { return speaker.ConnectFrom(kPlaybackPorts); }, 3s));
    }

    RingovaTest::JackDummyServer sound_;
    bool started_ = false;
};

TEST_F(ConferenceBaresipTest, EachHearsTheOthersAndAMutedPeerDropsOut) {
    BaresipPeer peerA("conference-a", kToneA, "bob");
    BaresipPeer peerB("conference-b", kToneB, "bob");
    const int32_t callA = Call(peerA, "alice");
    const int32_t callB = Call(peerB, "carol");
    ASSERT_GE(callA, 0);
    ASSERT_GE(callB, 0);

    const int32_t conference = CreateConference();
    ASSERT_GE(conference, 0);
    ASSERT_EQ(JoinCallToConference(conference, callA), 0);
    ASSERT_EQ(JoinCallToConference(conference, callB), 0);
    ASSERT_EQ(StartConference(conference), 0);
    EXPECT_EQ(GetNumberOfCallsInConference(conference), 2);
    EXPECT_EQ(IsCallInConference(conference, callA), 1);

    RingovaTest::JackToneSource microphone(sound_.Name(), kLocalTone, 0.3);
    RingovaTest::JackToneProbe speaker(sound_.Name(), 3s);
    ASSERT_NO_FATAL_FAILURE(ConnectJack(microphone, speaker));
    ExportsSession::Talk(3s);

    // The local user hears both peers, not itself.
    EXPECT_GT(speaker.ToneAmplitude(kToneA, 1s), kHeard);
    EXPECT_GT(speaker.ToneAmplitude(kToneB, 1s), kHeard);
    EXPECT_LT(speaker.ToneAmplitude(kLocalTone, 1s), kNotHeard);

    ASSERT_EQ(MuteConferenceParticipant(conference, callB), 0);
    ExportsSession::Talk(3s);
    EXPECT_GT(speaker.ToneAmplitude(kToneA, 1s), kHeard);
    EXPECT_LT(speaker.ToneAmplitude(kToneB, 1s), kNotHeard) << "the muted peer is not heard";

    // Hanging up a joined call makes it leave; the other stays.
    EXPECT_EQ(CallHangup(callB), 0);
    ExportsSession::Talk(200ms);
    EXPECT_EQ(left, (std::vector<std::pair<int32_t, int32_t>>{{conference, callB}}));
    EXPECT_EQ(GetNumberOfCallsInConference(conference), 1);
    EXPECT_EQ(CallHangup(callA), 0);
    EXPECT_EQ(DestroyConference(conference), 0);

    // A's recording: 3.2 s from its end the mute had not happened yet (the
    // 200 ms after B's hang-up plus 3 s muted); its last second was muted.
    const auto heardByA = ExportsSession::Recording(peerA);
    const auto unmuted = Second(heardByA, 3700ms);
    const auto muted = Second(heardByA, 500ms);
    ASSERT_FALSE(unmuted.empty()) << "A's recording is too short; see " << peerA.logPath();
    EXPECT_GT(Amplitude(unmuted, kToneB), kHeard) << "A hears B";
    EXPECT_GT(Amplitude(unmuted, kLocalTone), kHeard) << "A hears the local user";
    EXPECT_LT(Amplitude(unmuted, kToneA), kNotHeard) << "A never hears itself";
    EXPECT_LT(Amplitude(muted, kToneB), kNotHeard) << "A no longer hears the muted B";
    EXPECT_GT(Amplitude(muted, kLocalTone), kHeard);

    // While muted, B is sent nothing at all, so its recording stops at the
    // mute: 3 s shorter than A's.
    const auto heardByB = ExportsSession::Recording(peerB);
    EXPECT_LT(heardByB.size() + 2 * 8000, heardByA.size())
        << "the muted B was still sent audio (" << heardByB.size() << " against " << heardByA.size()
        << " samples)";
    const auto beforeMute = Second(heardByB, 500ms);
    ASSERT_FALSE(beforeMute.empty()) << "B's recording is too short; see " << peerB.logPath();
    EXPECT_GT(Amplitude(beforeMute, kToneA), kHeard) << "B hears A";
    EXPECT_GT(Amplitude(beforeMute, kLocalTone), kHeard) << "B hears the local user";
    EXPECT_LT(Amplitude(beforeMute, kToneB), kNotHeard) << "B never hears itself";
}

// The engine runs on JACK; the conference's local user moves to the null
// device, which serves both directions whichever one is chosen, so either
// choice must take the local tone and what the local user hears off JACK and
// into the null device's files. Stopping the conference gives JACK back to
// the call, which then plays there as an ordinary call.
TEST_F(ConferenceBaresipTest, TheLocalUserMovesToTheChosenDeviceAndBack) {
    const int32_t devices = GetNumberOfAudioDevices();
    const int32_t null = devices - 1;
    ASSERT_GE(null, 1);
    ASSERT_STREQ(GetAudioDeviceInfo(null)->name, "Null device");
    const std::string directory = TestDirectory("conference_device");
    setenv("RINGOVA_NULL_CAPTURE",
           RingovaTest::WriteToneWave(directory + "/capture.wav", kNullTone, 8000, 30).c_str(), 1);

    const struct {
        const char* name;
        int32_t (*change)(int32_t, int32_t);
    } choices[] = {{"input", ChangeConferenceInputDevice},
                   {"output", ChangeConferenceOutputDevice}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.name);
        const std::string playback = directory + "/playback-" + choice.name + ".wav";
        setenv("RINGOVA_NULL_PLAYBACK", playback.c_str(), 1);
        BaresipPeer peer(std::string("device-") + choice.name, kToneA, "bob");
        const int32_t call = Call(peer, choice.name);
        ASSERT_GE(call, 0);
        const int32_t conference = CreateConference();
        ASSERT_EQ(JoinCallToConference(conference, call), 0);
        ASSERT_EQ(StartConference(conference), 0);
        RingovaTest::JackToneSource microphone(sound_.Name(), kLocalTone, 0.3);
        RingovaTest::JackToneProbe speaker(sound_.Name(), 3s);
        ASSERT_NO_FATAL_FAILURE(ConnectJack(microphone, speaker));
        ExportsSession::Talk(2s);
        EXPECT_GT(speaker.ToneAmplitude(kToneA, 1s), kHeard) << "the conference starts on JACK";

        const auto moved = Clock::now();
        ASSERT_EQ(choice.change(conference, null), 0);
        EXPECT_EQ(choice.change(conference, devices), -2) << "no such device";
        EXPECT_EQ(choice.change(conference, -1), -2) << "no such device";
        EXPECT_EQ(choice.change(conference + 1000, 0), -2) << "no such conference";
        ExportsSession::Talk(3s);
        EXPECT_LT(speaker.ToneAmplitude(kToneA, 1s), kNotHeard) << "JACK no longer plays";

        const auto givenBack = Clock::now();
        ASSERT_EQ(StopConference(conference), 0);
        ASSERT_EQ(DestroyConference(conference), 0);
        ASSERT_NO_FATAL_FAILURE(ConnectJack(microphone, speaker));
        ExportsSession::Talk(2s);
        EXPECT_GT(speaker.ToneAmplitude(kToneA, 1s), kHeard) << "the call plays on JACK again";
        const auto ended = Clock::now();
        EXPECT_EQ(CallHangup(call), 0);

        const RingovaTest::WaveFile played = RingovaTest::WaveFile::Load(playback);
        ASSERT_TRUE(played.ValidPcmHeader(8000)) << "the null device's playback is complete";
        const auto heardThere = RingovaTest::ToFullScale(played.Samples());
        const auto lastSecond = Second(heardThere, 300ms);
        ASSERT_FALSE(lastSecond.empty()) << "the null device played too little";
        EXPECT_GT(Amplitude(lastSecond, kToneA), kHeard) << "the peer is heard on the null device";
        EXPECT_LT(Amplitude(lastSecond, kNullTone), kNotHeard) << "never the local user itself";

        // The peer's recording, in the three phases: the local user on JACK,
        // on the null device, and the ordinary call on JACK again.
        const auto heardByPeer = ExportsSession::Recording(peer);
        const auto before = [&](Clock::time_point mark) {
            return Second(heardByPeer, std::chrono::duration_cast<std::chrono::milliseconds>(
                                           ended - mark + 300ms));
        };
        const struct {
            const char* phase;
            std::span<const float> second;
            double heard;
            double notHeard;
        } phases[] = {{"on JACK", before(moved), kLocalTone, kNullTone},
                      {"on the null device", before(givenBack), kNullTone, kLocalTone},
                      {"back on JACK", Second(heardByPeer, 300ms), kLocalTone, kNullTone}};
        for (const auto& phase : phases) {
            ASSERT_FALSE(phase.second.empty()) << phase.phase << ": see " << peer.logPath();
            EXPECT_GT(Amplitude(phase.second, phase.heard), kHeard) << phase.phase;
            EXPECT_LT(Amplitude(phase.second, phase.notHeard), kNotHeard) << phase.phase;
        }
    }
    unsetenv("RINGOVA_NULL_CAPTURE");
    unsetenv("RINGOVA_NULL_PLAYBACK");
}

}  // namespace
