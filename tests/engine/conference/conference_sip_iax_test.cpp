// A conference of the local user, a SIP call and an IAX2 call, driven
// through the library's exports: the engine, on a JACK dummy server, calls a
// baresip peer over SIP and a second engine process (iax_engine_peer, on a
// JACK server of its own) over IAX2, joins both and starts the conference.
// Each of the three sends a tone of its own and must hear the other two and
// never itself; when the IAX2 peer hangs up, its call leaves and the SIP
// call goes on hearing the local user.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "export_events.h"
#include "jack_dummy_server.h"
#include "jack_tone_probe.h"
#include "jack_tone_source.h"
#include "recorded_tones.h"
#include "ringova_engine.h"
#include "support/baresip_peer.h"
#include "support/exports_session.h"
#include "support/peer_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ConferenceTest::Amplitude;
using ConferenceTest::kHeard;
using ConferenceTest::kNotHeard;
using ConferenceTest::Second;
using RingovaTest::WaitForExportEvent;

constexpr double kSipTone = 1000;
// iax_engine_peer's microphone.
constexpr double kIaxTone = 440;
constexpr double kLocalTone = 1700;

TEST(ConferenceSipIaxTest, EachCallHearsTheOtherAndTheLocalUserButNeverItself) {
    RingovaTest::JackDummyServer sound;
    ASSERT_TRUE(sound.Start("rsi" + std::to_string(getpid()), 8000, 128));
    InitializeApplicationHandler();
    RingovaTest::RecordExportEvents();
    const std::uint16_t iaxPort = FreeUdpPort();
    ASSERT_EQ(ExportsSession::Start("conference", iaxPort), 0);

    BaresipPeer sipPeer("sip-iax", static_cast<int>(kSipTone), "bob");
    const std::string sipHost = "127.0.0.1:" + std::to_string(sipPeer.port());
    const int32_t carol =
        AddUser(0, "carol", "secret", sipHost.c_str(), "127.0.0.1", "carol", nullptr);
    ASSERT_GE(carol, 0);
    ASSERT_EQ(AddUserCodec(carol, 0), 0);
    const std::uint16_t peerPort = FreeUdpPort();
    const int32_t alice = AddUser(1, "alice", "", ("127.0.0.1:" + std::to_string(peerPort)).c_str(),
                                  "", "Alice", "100");
    ASSERT_GE(alice, 0);
    ASSERT_EQ(AddUserCodec(alice, 0), 0);
    // It listens for the SIP peer, the local user and itself, in this order.
    PeerProcess iaxPeer(
        {IAX_ENGINE_PEER, "rsp" + std::to_string(getpid()), std::to_string(peerPort),
         "127.0.0.1:" + std::to_string(iaxPort), "", "answer", "hangup", "1000,1700,440"},
        TestDirectory("conference_sip_iax") + "/iax-peer.log");
    ASSERT_TRUE(RingovaTest::WaitForLogLine(iaxPeer.logPath(), "ready", 15s))
        << "see " << iaxPeer.logPath();

    int32_t sipCall = -1;
    ASSERT_EQ(CallCreate(carol, "bob", &sipCall), 0);
    ASSERT_TRUE(WaitForExportEvent("CallAccept", 10s)) << "see " << sipPeer.logPath();
    int32_t iaxCall = -1;
    ASSERT_EQ(CallCreate(alice, "bob", &iaxCall), 0);
    ASSERT_TRUE(WaitForExportEvent("CallAccept", 10s)) << "see " << iaxPeer.logPath();

    // The IAX2 peer measures 2.5 s after it answered: the conference runs
    // well before that.
    const int32_t conference = CreateConference();
    ASSERT_EQ(JoinCallToConference(conference, sipCall), 0);
    ASSERT_EQ(JoinCallToConference(conference, iaxCall), 0);
    ASSERT_EQ(StartConference(conference), 0);
    RingovaTest::JackToneSource microphone(sound.Name(), kLocalTone, 0.3);
    RingovaTest::JackToneProbe speaker(sound.Name(), 3s);
    ASSERT_TRUE(
        ExportsSession::ConnectWithin([&] { return microphone.ConnectTo("^PortAudio:in_"); }, 3s));
    ASSERT_TRUE(
        ExportsSession::ConnectWithin([&] { return speaker.ConnectFrom("^PortAudio:out_"); }, 3s));
    ExportsSession::Talk(3s);

    EXPECT_GT(speaker.ToneAmplitude(kSipTone, 1s), kHeard) << "the local user hears SIP";
    EXPECT_GT(speaker.ToneAmplitude(kIaxTone, 1s), kHeard) << "the local user hears IAX2";
    EXPECT_LT(speaker.ToneAmplitude(kLocalTone, 1s), kNotHeard) << "and never itself";

    const auto heard = RingovaTest::WaitForLogLine(iaxPeer.logPath(), "heard", 5s);
    ASSERT_TRUE(heard) << "see " << iaxPeer.logPath();
    double sip = 0;
    double local = 0;
    double itself = 1;
    std::istringstream(heard->substr(6)) >> sip >> local >> itself;
    EXPECT_GT(sip, kHeard) << "the IAX2 peer hears SIP: " << *heard;
    EXPECT_GT(local, kHeard) << "the IAX2 peer hears the local user: " << *heard;
    EXPECT_LT(itself, kNotHeard) << "the IAX2 peer never hears itself: " << *heard;

    // A digit reaches the joined IAX2 call's peer, which then hangs up.
    ASSERT_EQ(CallSendDtmf(iaxCall, 5), 0);
    const auto left = WaitForExportEvent("CallLeftConference", 5s);
    const auto iaxLeft = Clock::now();
    ASSERT_TRUE(left) << "see " << iaxPeer.logPath();
    EXPECT_EQ(left->id, iaxCall);
    EXPECT_EQ(left->value, conference);
    EXPECT_TRUE(WaitForExportEvent("CallHangup", 2s));
    EXPECT_EQ(GetNumberOfCallsInConference(conference), 1);
    EXPECT_EQ(RingovaTest::WaitForLogLine(iaxPeer.logPath(), "dtmf", 0ms).value_or(""), "dtmf 5");
    ExportsSession::Talk(2s);
    const auto ended = Clock::now();
    EXPECT_EQ(CallHangup(sipCall), 0);
    EXPECT_EQ(DestroyConference(conference), 0);

    const auto heardBySip = ExportsSession::Recording(sipPeer);
    const auto joined = Second(
        heardBySip, std::chrono::duration_cast<std::chrono::milliseconds>(ended - iaxLeft + 500ms));
    const auto alone = Second(heardBySip, 300ms);
    ASSERT_FALSE(joined.empty()) << "see " << sipPeer.logPath();
    EXPECT_GT(Amplitude(joined, kIaxTone), kHeard) << "the SIP peer hears IAX2";
    EXPECT_GT(Amplitude(joined, kLocalTone), kHeard) << "the SIP peer hears the local user";
    EXPECT_LT(Amplitude(joined, kSipTone), kNotHeard) << "the SIP peer never hears itself";
    EXPECT_LT(Amplitude(alone, kIaxTone), kNotHeard) << "the IAX2 call has left";
    EXPECT_GT(Amplitude(alone, kLocalTone), kHeard) << "the conference goes on";

    EXPECT_EQ(iaxPeer.Wait(10s), std::optional<int>(0));
    EXPECT_FALSE(RingovaTest::WaitForLogLine(iaxPeer.logPath(), "error", 0ms))
        << "see " << iaxPeer.logPath();
    EXPECT_EQ(DestroyCallManager(), 0);
}

}  // namespace
