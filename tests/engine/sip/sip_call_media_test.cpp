#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "media/codec_id.h"
#include "media/create_audio_codec.h"
#include "support/manager_harness.h"
#include "support/rtp_probe.h"
#include "support/sip_peers.h"
#include "tone_analysis.h"
#include "tshark_capture.h"
#include "wave_file.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kEventPayloadType = 101;

// Calls whose far end is sipp for the signalling and an RtpProbe for the
// media. There is no sound device here, so the media seen on the wire is the
// telephone events the engine sends and receives.
class SipCallMediaTest : public ::testing::Test {
  protected:
    std::string Name() const {
        return ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    std::vector<std::string> ProbePortKey() const {
        return {"-key", "probe_port", std::to_string(probe_.port())};
    }

    // A sipp callee running scenario, whose SDP puts its media at the probe.
    SippPeer ProbedCallee(const std::string& scenario) const {
        return SippPeer(Name(), scenario, 0, "", 1, ProbePortKey());
    }

    // A user whose outbound proxy is `proxyPort` (the sipp callee, or
    // nothing for calls to us), offering PCMU, PCMA and telephone-event.
    std::int32_t AddUser(ManagerHarness& engine, std::uint16_t proxyPort = 9) {
        engine.manager().setSdpText(SipManager::SdpText::Username, "ringova");
        engine.manager().setSdpText(SipManager::SdpText::SessionName, "call");
        engine.manager().setSdpAddress(SipManager::SdpAddress::Origin, 0x7f000001);
        engine.manager().setSdpAddress(SipManager::SdpAddress::Connection, 0x7f000001);
        const auto user =
            engine.AddUser("alice", "alice-secret", "127.0.0.1:" + std::to_string(proxyPort));
        for (const std::int32_t codec : {0, 6, 29}) engine.manager().addUserCodec(user, codec);
        return user;
    }

    // A sipp caller running scenario against the engine, its media at the probe.
    SippPeer ProbedCaller(ManagerHarness& engine, const std::string& scenario) const {
        return SippPeer(Name(), scenario, static_cast<std::uint16_t>(engine.manager().sipPort()),
                        "alice", 1, ProbePortKey());
    }

    // Answers the next incoming call; -1 when none came.
    static std::int32_t AcceptIncoming(ManagerHarness& engine) {
        const auto created = engine.WaitFor("CallCreated", 5s);
        if (!created) return -1;
        const auto call = static_cast<std::int32_t>(created->numbers.at(1));
        return engine.manager().callAccept(call) == Result::Ok ? call : -1;
    }

    // A call from a new user to the sipp callee; -1 when it was refused.
    std::int32_t Dial(ManagerHarness& engine, const SippPeer& callee) {
        const auto user = AddUser(engine, callee.port());
        std::int32_t call = -1;
        EXPECT_EQ(engine.manager().callCreate(user, "bob", &call), Result::Ok);
        return call;
    }

    // Sends digit on the call and expects its telephone event on the probe,
    // sent from the call's RTP port.
    void ExpectDigitOnTheWire(ManagerHarness& engine, std::int32_t call, std::uint8_t digit) {
        ASSERT_EQ(engine.manager().callSendDtmf(call, digit), Result::Ok);
        const auto packet = probe_.AwaitPayload(kEventPayloadType, digit, 3s);
        ASSERT_TRUE(packet) << "no telephone event " << int(digit);
        // Every test runs its own engine, so its first call has the pool's first port.
        EXPECT_EQ(packet->sourcePort, engine.rtpBase());
    }

    // Polls until callSendDtmf answers `wanted`: the call's state as the
    // peer's re-INVITEs change it.
    static bool DtmfAnswerBecomes(ManagerHarness& engine, std::int32_t call, Result wanted) {
        for (int i = 0; i < 500; ++i) {
            if (engine.manager().callSendDtmf(call, 1) == wanted) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    RtpProbe probe_;
};

TEST_F(SipCallMediaTest, EarlyMediaThenAnswerRunsTheMediaBothWays) {
    SippPeer callee = ProbedCallee("uas-early-media.xml");
    ManagerHarness engine;
    const std::int32_t call = Dial(engine, callee);
    ASSERT_GE(call, 0);

    ASSERT_TRUE(engine.WaitFor("CallRinging", 5s));
    const auto negotiated = engine.WaitFor("CallCodecNegotiated", 1s);
    ASSERT_TRUE(negotiated);
    EXPECT_EQ(negotiated->numbers, (std::vector<std::int64_t>{call, 0}));
    const auto early = engine.WaitFor("EarlyMedia", 1s);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->numbers, (std::vector<std::int64_t>{call, 0}));
    EXPECT_EQ(engine.manager().callSendDtmf(call, 4), Result::Ok)
        << "digits are taken in early media";

    const auto accepted = engine.WaitFor("CallAccept", 5s);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->numbers.at(1), 1) << "the far end answered";
    ExpectDigitOnTheWire(engine, call, 7);
    EXPECT_EQ(engine.manager().callSendDtmf(call, 16), Result::InvalidArgument) << "no such digit";

    probe_.SendTelephoneEvent(engine.rtpBase(), kEventPayloadType, 3);
    const auto received = engine.WaitFor("CallRecvDTMF", 2s);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->numbers, (std::vector<std::int64_t>{call, 3}));

    EXPECT_EQ(engine.manager().callHangup(call), Result::Ok);
    EXPECT_EQ(callee.Wait(10s), 0) << callee.Messages();
}

TEST_F(SipCallMediaTest, RecordingHoldsWhatThePeerSends) {
    constexpr double kTone = 440;
    SippPeer callee = ProbedCallee("uas-early-media.xml");
    ManagerHarness engine;
    const std::int32_t call = Dial(engine, callee);
    ASSERT_TRUE(engine.WaitFor("CallAccept", 5s));
    const std::string path = TestDirectory(Name()) + "/call.wav";
    ASSERT_EQ(engine.manager().callOpenFile(call, path.c_str(), 1), Result::Ok);
    ASSERT_EQ(engine.manager().callStartRecord(call), Result::Ok);

    // A second of the tone as PCMU packets, paced like a phone sends them.
    const auto encoder = CrvMedia::CreateAudioCodec(CrvMedia::CodecId::Ulaw);
    for (int packet = 0; packet < 50; ++packet) {
        std::int16_t pcm[160];
        for (int i = 0; i < 160; ++i) {
            pcm[i] = static_cast<std::int16_t>(
                8000 * std::sin(2 * std::numbers::pi * kTone * (packet * 160 + i) / 8000));
        }
        std::vector<std::uint8_t> encoded(160);
        std::int32_t samples = 160;
        std::int32_t room = 160;
        ASSERT_EQ(encoder->Encode(&samples, pcm, &room, encoded.data()), 0);
        probe_.SendAudio(engine.rtpBase(), 0, encoded);
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(engine.manager().callStopRecord(call), Result::Ok);
    EXPECT_EQ(engine.manager().callCloseFile(call), Result::Ok);
    EXPECT_EQ(engine.manager().callHangup(call), Result::Ok);
    EXPECT_EQ(callee.Wait(10s), 0) << callee.Messages();

    const auto wave = RingovaTest::WaveFile::Load(path);
    ASSERT_TRUE(wave.ValidPcmHeader(8000));
    const auto recorded = RingovaTest::ToFullScale(wave.Samples());
    ASSERT_GE(recorded.size(), 6000u) << "most of the second is recorded";
    EXPECT_EQ(RingovaTest::DominantFrequency(recorded, 8000), kTone);
    EXPECT_GT(RingovaTest::ToneAmplitude(recorded, 8000, kTone), 0.1);
}

TEST_F(SipCallMediaTest, HoldAndResumeSendTheirOffersAndStopTheMedia) {
    // The scenario checks both offers: 0.0.0.0 on the same port with the whole
    // codec list, then the real address with PCMU and telephone-event only.
    SippPeer callee = ProbedCallee("uas-hold-resume.xml");
    ManagerHarness engine;
    const std::int32_t call = Dial(engine, callee);
    ASSERT_GE(call, 0);
    ASSERT_TRUE(engine.WaitFor("CallAccept", 5s));

    EXPECT_EQ(engine.manager().callHold(call), Result::Ok);
    EXPECT_EQ(engine.manager().callHold(call), Result::NotAvailable) << "already held";
    EXPECT_EQ(engine.manager().callSendDtmf(call, 2), Result::NotAvailable)
        << "no digits on a held call";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(engine.manager().callUnhold(call), Result::Ok);
    EXPECT_EQ(engine.manager().callUnhold(call), Result::NotAvailable) << "not held any more";
    ExpectDigitOnTheWire(engine, call, 9);
    EXPECT_FALSE(engine.WaitFor("CallCodecChanged", 300ms)) << "the codec stayed";

    EXPECT_EQ(engine.manager().callHangup(call), Result::Ok);
    EXPECT_EQ(callee.Wait(10s), 0) << callee.Messages();
}

TEST_F(SipCallMediaTest, ThirdPartyDissectsTheSignallingAsWellFormed) {
    SippPeer callee = ProbedCallee("uas-hold-resume.xml");
    ManagerHarness engine;
    const std::string ports = "udp port " + std::to_string(callee.port()) + " or udp port " +
                              std::to_string(engine.manager().sipPort());
    RingovaTest::TsharkCapture capture(ports, TestDirectory(Name()) + "/sip.pcapng");
    const std::int32_t call = Dial(engine, callee);
    ASSERT_GE(call, 0);
    ASSERT_TRUE(engine.WaitFor("CallAccept", 5s));
    ASSERT_EQ(engine.manager().callHold(call), Result::Ok);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(engine.manager().callUnhold(call), Result::Ok);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(engine.manager().callHangup(call), Result::Ok);
    EXPECT_EQ(callee.Wait(10s), 0) << callee.Messages();
    capture.Stop();

    EXPECT_EQ(capture.Dissect("-Y _ws.malformed"), std::vector<std::string>{});
    EXPECT_EQ(capture.Dissect("-Y \"_ws.expert.severity >= 8388608\""), std::vector<std::string>{})
        << "dissector errors";
    const auto offers = capture.Dissect(
        "-Y \"sip.Method == INVITE\" -T fields -e sdp.connection_info.address -e sdp.media.port");
    const std::string port = std::to_string(engine.rtpBase());
    EXPECT_EQ(offers,
              (std::vector<std::string>{"127.0.0.1\t" + port + "\n", "0.0.0.0\t" + port + "\n",
                                        "127.0.0.1\t" + port + "\n"}));
}

TEST_F(SipCallMediaTest, PeerHoldsAndResumesAnIncomingCall) {
    ManagerHarness engine;
    AddUser(engine);
    SippPeer caller = ProbedCaller(engine, "uac-hold-offer.xml");
    const std::int32_t call = AcceptIncoming(engine);
    ASSERT_GE(call, 0);

    EXPECT_TRUE(DtmfAnswerBecomes(engine, call, Result::NotAvailable))
        << "the peer's hold stops the media";
    EXPECT_TRUE(DtmfAnswerBecomes(engine, call, Result::Ok)) << "its resume starts it again";
    ExpectDigitOnTheWire(engine, call, 8);

    const auto hangup = engine.WaitFor("CallHangup", 10s);
    ASSERT_TRUE(hangup);
    EXPECT_EQ(hangup->numbers, (std::vector<std::int64_t>{call, 16}));
    EXPECT_EQ(caller.Wait(10s), 0) << caller.Messages();
}

TEST_F(SipCallMediaTest, ReofferWithoutACommonCodecEndsTheCall) {
    ManagerHarness engine;
    AddUser(engine);
    // The scenario expects the re-offer refused with 484, which ends the dialog.
    SippPeer caller = ProbedCaller(engine, "uac-reoffer-no-common-codec.xml");
    const std::int32_t call = AcceptIncoming(engine);
    ASSERT_GE(call, 0);
    const auto hangup = engine.WaitFor("CallHangup", 10s);
    ASSERT_TRUE(hangup);
    EXPECT_EQ(hangup->numbers, (std::vector<std::int64_t>{call, 16}));
    EXPECT_EQ(caller.Wait(10s), 0) << caller.Messages();
    EXPECT_EQ(engine.manager().callHangup(call), Result::NotAvailable) << "the call is gone";
}

TEST_F(SipCallMediaTest, RejectedCallsGiveTheirPortsBack) {
    // More calls than the pool has ports, one after another.
    constexpr int kCalls = 130;
    ManagerHarness engine;
    AddUser(engine);
    const auto sipPort = static_cast<std::uint16_t>(engine.manager().sipPort());
    {
        SippPeer caller(Name(), "uac-invite-busy.xml", sipPort, "alice", kCalls,
                        {"-l", "1", "-r", "100"});
        for (int i = 0; i < kCalls; ++i) {
            const auto created = engine.WaitFor("CallCreated", 5s);
            ASSERT_TRUE(created) << "call " << i;
            ASSERT_EQ(
                engine.manager().callReject(static_cast<std::int32_t>(created->numbers.at(1))),
                Result::Ok);
        }
        EXPECT_EQ(caller.Wait(30s), 0) << caller.Messages();
    }
    SippPeer caller(Name() + "-answered", "uac-call.xml", sipPort, "alice");
    const auto created = engine.WaitFor("CallCreated", 5s);
    ASSERT_TRUE(created);
    ASSERT_EQ(engine.manager().callAccept(static_cast<std::int32_t>(created->numbers.at(1))),
              Result::Ok);
    EXPECT_EQ(caller.Wait(10s), 0) << caller.Messages();
    EXPECT_NE(caller.Messages().find("m=audio " + std::to_string(engine.rtpBase()) + " RTP/AVP"),
              std::string::npos)
        << "the first port is free again";
}

TEST_F(SipCallMediaTest, AnAnswerNeverAcknowledgedEndsTheCallWhenTheStackGivesUp) {
    ManagerHarness engine(FreeUdpPort(), "127.0.0.1", {nullptr, 50});
    AddUser(engine);
    SippPeer caller = ProbedCaller(engine, "uac-invite-no-ack.xml");
    const std::int32_t call = AcceptIncoming(engine);
    ASSERT_GE(call, 0);
    ExpectDigitOnTheWire(engine, call, 2);
    // With T1 at 50 ms the stack gives up on the ACK after 64 * T1 = 3.2 s.
    const auto failure = engine.WaitFor("CallFailure", 15s);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->numbers, (std::vector<std::int64_t>{call, 102})) << "a timeout";
    EXPECT_FALSE(UdpPortInUse(engine.rtpBase())) << "the media stopped with the call";
    EXPECT_EQ(engine.manager().callHangup(call), Result::NotAvailable) << "the call is gone";
    EXPECT_EQ(caller.Wait(15s), 0) << caller.Messages();
    EXPECT_FALSE(engine.WaitFor("CallHangup", 100ms)) << "reported once";
}

TEST_F(SipCallMediaTest, HangingUpBeforeTheAnswerCancelsTheInvite) {
    for (const bool waitForRinging : {false, true}) {
        SCOPED_TRACE(waitForRinging ? "after ringing" : "at once");
        SippPeer callee(Name() + (waitForRinging ? "-ringing" : "-at-once"),
                        "uas-ring-cancelled.xml");
        ManagerHarness engine;
        const std::int32_t call = Dial(engine, callee);
        ASSERT_GE(call, 0);
        if (waitForRinging) {
            ASSERT_TRUE(engine.WaitFor("CallRinging", 5s));
        }
        EXPECT_EQ(engine.manager().callHangup(call), Result::Ok);
        EXPECT_EQ(callee.Wait(10s), 0) << "the callee stops ringing\n" << callee.Messages();
    }
}

}  // namespace
