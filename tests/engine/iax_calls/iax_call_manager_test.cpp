// The IAX call manager against a protocol layer of the test's own on
// loopback: calls both ways through the engine's call states, voice both
// ways through the media path, DTMF, hold, hang-up causes, and the calls the
// engine refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "datagram_mutator.h"
#include "iax_frame.h"
#include "iax_ies.h"
#include "iax_protocol.h"
#include "manager_fixture.h"
#include "media/create_audio_codec.h"
#include "tone_analysis.h"
#include "udp_probe.h"

namespace {

using namespace std::chrono_literals;
using IaxCallsTest::ManagerFixture;

constexpr std::uint32_t kUlaw = 0x4;
constexpr std::uint32_t kGsm = 0x2;
constexpr int kFrameSamples = 160;
// The tones are sent at about a quarter of full scale. The test thread paces
// the far end's frames and the device reads, and on a loaded machine its
// gaps reach the audio, so a tone counts as found at a fifth of its level.
constexpr double kToneFound = 0.05;

std::vector<std::int16_t> Tone(double frequency, int first, int count) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            8000 * std::sin(2 * std::numbers::pi * frequency * (first + i) / 8000.0));
    }
    return samples;
}

double Amplitude(const std::vector<std::int16_t>& samples, double frequency) {
    const std::vector<float> scaled = RingovaTest::ToFullScale(samples);
    return RingovaTest::ToneAmplitude(scaled, 8000, frequency);
}

class IaxCallManagerTest : public ::testing::Test {
  protected:
    // The engine's user dials 200 at the far end: the NEW that arrived
    // there, or null.
    std::unique_ptr<Iax::Event> Dial(std::int32_t& call) {
        const std::int32_t user = engine_.AddUser();
        EXPECT_EQ(engine_.manager().callCreate(user, "200", &call), Result::Ok);
        return engine_.PeerWaitFor(Iax::kEventConnect, 2s);
    }

    // As Dial, and the far end accepts u-law, rings and answers. The far
    // end's session, or null.
    Iax::Session* DialAndAnswer(std::int32_t& call) {
        const auto connect = Dial(call);
        const auto created = engine_.WaitFor("CallCreate", 1s);
        EXPECT_TRUE(created && created->numbers.at(1) == call && created->texts.at(0) == "200");
        if (!connect) return nullptr;
        EXPECT_EQ(connect->ies.String(Iax::kIeCalledNumber), "200");
        EXPECT_EQ(connect->ies.String(Iax::kIeCallingNumber), "100");
        EXPECT_EQ(connect->ies.String(Iax::kIeUsername), "alice");
        EXPECT_EQ(connect->format, kUlaw);
        EXPECT_EQ(connect->ies.Number(Iax::kIeCapability), kUlaw | kGsm);
        Iax::Session* far = connect->session;
        EXPECT_EQ(engine_.peer().layer().Accept(far, kUlaw), Iax::Status::kOk);
        EXPECT_EQ(engine_.peer().layer().SendControl(far, 3 /* ringing */), Iax::Status::kOk);
        const auto negotiated = engine_.WaitFor("CallCodecNegotiated", 1s);
        EXPECT_TRUE(negotiated && negotiated->numbers.at(1) == 0);
        const auto ringing = engine_.WaitFor("CallRinging", 2s);
        EXPECT_TRUE(ringing);
        EXPECT_EQ(engine_.peer().layer().SendControl(far, 4 /* answer */), Iax::Status::kOk);
        return far;
    }

    // An incoming call from the far end for `called`, offering `format`
    // with `capability`, with `credentials` ("user:secret@") when given.
    Iax::Session* CallEngine(const std::string& called, std::uint32_t format,
                             std::uint32_t capability, const std::string& credentials = "") {
        Iax::Session* far = engine_.peer().layer().NewSession();
        Iax::CallRequest request;
        request.destination =
            credentials + "127.0.0.1:" + std::to_string(engine_.enginePort()) + "/" + called;
        request.callerNumber = "300";
        request.callerName = "Carol";
        request.format = format;
        request.capability = capability;
        EXPECT_EQ(engine_.peer().layer().Call(far, request), Iax::Status::kOk);
        return far;
    }

    // Runs a second of the call: the engine's microphone hears 1000 Hz and
    // the far end sends 440 Hz. What each side got.
    void Talk(Iax::Session* far, std::vector<std::int16_t>& heardByPeer,
              std::vector<std::int16_t>& playedByEngine) {
        auto codec = CrvMedia::CreateAudioCodec(CrvMedia::CodecId::Ulaw);
        for (int frame = 0; frame < 50; ++frame) {
            engine_.audio().Capture(Tone(1000, frame * kFrameSamples, kFrameSamples));
            std::vector<std::int16_t> pcm = Tone(440, frame * kFrameSamples, kFrameSamples);
            std::uint8_t encoded[kFrameSamples];
            std::int32_t count = kFrameSamples;
            std::int32_t room = kFrameSamples;
            codec->Encode(&count, pcm.data(), &room, encoded);
            engine_.peer().layer().SendVoice(far, kUlaw, encoded, kFrameSamples);
            engine_.Idle(20ms);
            const std::vector<std::int16_t> played = engine_.audio().Play(kFrameSamples);
            playedByEngine.insert(playedByEngine.end(), played.begin(), played.end());
            while (auto voice = engine_.peer().WaitFor(Iax::kEventVoice, 0ms)) {
                EXPECT_EQ(voice->format, kUlaw);
                std::int16_t decoded[512];
                auto length = static_cast<std::int32_t>(voice->data.size());
                std::int32_t space = 512;
                codec->Decode(&length, voice->data.data(), &space, decoded);
                heardByPeer.insert(heardByPeer.end(), decoded, decoded + (512 - space));
            }
        }
    }

    ManagerFixture engine_;
};

TEST_F(IaxCallManagerTest, OutgoingCallCarriesVoiceAndDigitsBothWaysAndHangsUp) {
    std::int32_t call = -1;
    Iax::Session* far = DialAndAnswer(call);
    ASSERT_NE(far, nullptr);
    ASSERT_TRUE(engine_.WaitFor("CallAccept", 2s));
    EXPECT_EQ(engine_.audio().Count(0), 1u);
    EXPECT_EQ(engine_.audio().Count(2), 1u);

    std::vector<std::int16_t> heardByPeer;
    std::vector<std::int16_t> playedByEngine;
    Talk(far, heardByPeer, playedByEngine);
    ASSERT_GE(heardByPeer.size(), 4000u) << "too little voice reached the far end";
    const std::vector<std::int16_t> peerTail(heardByPeer.end() - 2000, heardByPeer.end());
    EXPECT_GT(Amplitude(peerTail, 1000), kToneFound);
    EXPECT_LT(Amplitude(peerTail, 440), 0.02);
    const std::vector<std::int16_t> engineTail(playedByEngine.end() - 2000, playedByEngine.end());
    EXPECT_GT(Amplitude(engineTail, 440), kToneFound);
    EXPECT_LT(Amplitude(engineTail, 1000), 0.02);

    // Digit indices name "0123456789*#ABCD"; there is no seventeenth.
    EXPECT_EQ(engine_.manager().callSendDtmf(call, 10), Result::Ok);
    const auto dtmf = engine_.PeerWaitFor(Iax::kEventDtmf, 2s);
    ASSERT_NE(dtmf, nullptr);
    EXPECT_EQ(dtmf->subclass, static_cast<std::uint32_t>('*'));
    EXPECT_EQ(engine_.manager().callSendDtmf(call, 16), Result::NotAvailable);
    EXPECT_EQ(engine_.peer().layer().SendDtmf(far, '#'), Iax::Status::kOk);
    const auto received = engine_.WaitFor("CallRecvDTMF", 2s);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->numbers.at(1), 11);

    EXPECT_EQ(engine_.manager().callHangup(call), Result::Ok);
    ASSERT_NE(engine_.PeerWaitFor(Iax::kEventHangup, 2s), nullptr);
    const auto hangup = engine_.WaitFor("CallHangup", 1s);
    ASSERT_TRUE(hangup);
    EXPECT_EQ(hangup->numbers.at(1), IaxCallManager::kNormalClearing);
    EXPECT_EQ(engine_.audio().Count(0) + engine_.audio().Count(2), 0u);
    EXPECT_EQ(engine_.manager().callHangup(call), Result::NotAvailable);
}

// Thousands of mutated datagrams (hang-ups, voice, NEWs for the live call's
// numbers) neither end nor silence the call, and the calls they open are refused.
TEST_F(IaxCallManagerTest, AFloodOfMutatedDatagramsLeavesTheCallRunning) {
    std::int32_t call = -1;
    Iax::Session* far = DialAndAnswer(call);
    ASSERT_NE(far, nullptr);
    ASSERT_TRUE(engine_.WaitFor("CallAccept", 2s));
    using Bytes = std::vector<std::uint8_t>;
    Iax::FullFrameHeader hangup;
    hangup.sourceCall = 9;
    hangup.destinationCall = far->peerCallNumber;
    hangup.type = Iax::kIaxControl;
    hangup.subclass = Iax::kHangup;
    const std::vector<Bytes> seeds = {
        Iax::EncodeFullFrame(
            hangup, Iax::IeWriter().String(Iax::kIeCause, "bye").U8(Iax::kIeCauseCode, 16).Data()),
        Iax::EncodeMiniFrame(far->CallNumber(), 100, Bytes(160, 0xff)),
        Iax::EncodeFullFrame({.sourceCall = 9, .type = Iax::kIaxControl, .subclass = Iax::kNew},
                             Iax::IeWriter().String(Iax::kIeCalledNumber, "alice").Data()),
    };
    IaxTest::UdpProbe attacker(ManagerFixture::kPeerPort + 50);
    std::mt19937 random(5456);
    for (int i = 0; i < 3000; ++i) {
        const Bytes datagram = IaxTest::MutatedDatagram(seeds, random);
        attacker.SendTo(engine_.enginePort(), datagram);
        if (i % 100 == 0) engine_.Idle(1ms);
    }
    engine_.Idle(300ms);
    EXPECT_FALSE(engine_.WaitFor("CallHangup", 0ms));
    EXPECT_FALSE(engine_.WaitFor("CallCreated", 0ms));

    std::vector<std::int16_t> heardByPeer;
    std::vector<std::int16_t> playedByEngine;
    Talk(far, heardByPeer, playedByEngine);
    ASSERT_GE(heardByPeer.size(), 2000u);
    const std::vector<std::int16_t> heard(heardByPeer.end() - 2000, heardByPeer.end());
    EXPECT_GT(Amplitude(heard, 1000), kToneFound);
    const std::vector<std::int16_t> played(playedByEngine.end() - 2000, playedByEngine.end());
    EXPECT_GT(Amplitude(played, 440), kToneFound);
    EXPECT_EQ(engine_.manager().callHangup(call), Result::Ok);
    EXPECT_NE(engine_.PeerWaitFor(Iax::kEventHangup, 2s), nullptr);
}

TEST_F(IaxCallManagerTest, IncomingCallIsAnsweredHeldResumedAndEndedByTheFarEndsCause) {
    engine_.AddUser("");
    Iax::Session* far = CallEngine("alice", kGsm, kUlaw | kGsm);
    const auto created = engine_.WaitFor("CallCreated", 2s);
    ASSERT_TRUE(created);
    const auto call = static_cast<std::int32_t>(created->numbers.at(1));
    EXPECT_EQ(created->texts.at(0), "300");
    const auto accepted = engine_.PeerWaitFor(Iax::kEventAccept, 2s);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->format, kGsm);
    const auto negotiated = engine_.WaitFor("CallCodecNegotiated", 1s);
    ASSERT_TRUE(negotiated);
    EXPECT_EQ(negotiated->numbers.at(1), 1);

    EXPECT_EQ(engine_.manager().callRinging(call), Result::Ok);
    EXPECT_NE(engine_.PeerWaitFor(Iax::kEventRinging, 2s), nullptr);
    EXPECT_EQ(engine_.manager().callAccept(call), Result::Ok);
    EXPECT_NE(engine_.PeerWaitFor(Iax::kEventAnswer, 2s), nullptr);
    EXPECT_EQ(engine_.audio().Count(2), 1u);
    // An answered call cannot be answered again.
    EXPECT_EQ(engine_.manager().callAccept(call), Result::NotAvailable);

    EXPECT_EQ(engine_.manager().callHold(call), Result::Ok);
    EXPECT_NE(engine_.PeerWaitFor(Iax::kEventQuelch, 2s), nullptr);
    EXPECT_EQ(engine_.audio().Count(0) + engine_.audio().Count(2), 0u);
    EXPECT_EQ(engine_.manager().callSendDtmf(call, 1), Result::NotAvailable);
    EXPECT_EQ(engine_.manager().callUnhold(call), Result::Ok);
    EXPECT_NE(engine_.PeerWaitFor(Iax::kEventUnquelch, 2s), nullptr);
    EXPECT_EQ(engine_.audio().Count(2), 1u);

    EXPECT_EQ(engine_.peer().layer().Hangup(far, "Busy", 17), Iax::Status::kOk);
    const auto hangup = engine_.WaitFor("CallHangup", 2s);
    ASSERT_TRUE(hangup);
    EXPECT_EQ(hangup->numbers.at(0), call);
    EXPECT_EQ(hangup->numbers.at(1), 17);
    EXPECT_EQ(engine_.audio().Count(0) + engine_.audio().Count(2), 0u);
    EXPECT_EQ(engine_.manager().callHangup(call), Result::NotAvailable);
}

// The IAX2 socket takes the address the engine's SIP side is pinned to, so a
// test or a multi-homed host decides where IAX2 listens as well.
TEST(IaxCallManagerBind, TheSocketTakesTheGivenAddressOrReportsItCannot) {
    struct Case {
        const char* address;
        Result answer;
        bool otherAddressFree;
    };
    const Case cases[] = {
        {"127.0.0.1", Result::Ok, true},
        {"0.0.0.0", Result::Ok, false},
        {"::1", Result::NotAvailable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        RecordingHandler handler;
        IaxCallManager::Settings settings;
        settings.bindAddress = c.address;
        IaxCallManager manager(handler, settings);
        EXPECT_EQ(manager.bindPort(ManagerFixture::kEnginePort + 50), c.answer);
        manager.eventQueue()->dispatch();
        if (c.answer != Result::Ok) {
            EXPECT_EQ(manager.port(), 0);
            ASSERT_EQ(handler.records().size(), 1u);
            EXPECT_EQ(handler.records()[0].operation, "GeneralFailure");
            EXPECT_EQ(handler.records()[0].texts.at(0),
                      "Cannot create socket or cannot bind it to port");
            continue;
        }
        EXPECT_GE(manager.port(), ManagerFixture::kEnginePort + 50);
        EXPECT_TRUE(handler.records().empty());
        EXPECT_EQ(IaxTest::Bindable("127.0.0.3", manager.port()), c.otherAddressFree);
    }
}

TEST_F(IaxCallManagerTest, CallsTheEngineCannotTakeAreRefusedWithTheirCause) {
    struct Case {
        const char* called;
        std::uint32_t format;
        std::uint32_t capability;
        const char* text;
        std::uint32_t cause;
    };
    const Case cases[] = {
        {"nobody", kUlaw, kUlaw, "No such number", 1},
        {"alice", 0x1, 0x1, "No supported codec found", 21},
    };
    engine_.AddUser("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.called);
        CallEngine(c.called, c.format, c.capability);
        const auto reject = engine_.PeerWaitFor(Iax::kEventReject, 2s);
        ASSERT_NE(reject, nullptr);
        EXPECT_EQ(reject->ies.String(Iax::kIeCause), c.text);
        EXPECT_EQ(reject->ies.Number(Iax::kIeCauseCode), c.cause);
    }
    EXPECT_FALSE(engine_.WaitFor("CallCreated", 200ms));
}

TEST_F(IaxCallManagerTest, RejectingAnIncomingCallSendsBusy) {
    engine_.AddUser("");
    CallEngine("alice", kUlaw, kUlaw);
    const auto created = engine_.WaitFor("CallCreated", 2s);
    ASSERT_TRUE(created);
    const auto call = static_cast<std::int32_t>(created->numbers.at(1));
    EXPECT_EQ(engine_.manager().callReject(call), Result::Ok);
    EXPECT_NE(engine_.PeerWaitFor(Iax::kEventBusy, 2s), nullptr);
    const auto hangup = engine_.PeerWaitFor(Iax::kEventHangup, 2s);
    ASSERT_NE(hangup, nullptr);
    EXPECT_EQ(hangup->ies.Number(Iax::kIeCauseCode), 17u);
    EXPECT_EQ(engine_.manager().callReject(call), Result::NotAvailable);
}

// An account with a secret takes only callers that prove they know it, and
// a caller that knows it gets its call encrypted. A wrong secret gives a
// wrong key, so the call cannot go on and times out; a caller without one
// cannot answer the challenge at all.
TEST_F(IaxCallManagerTest, CallersOfAnAccountWithASecretMustProveIt) {
    struct Case {
        const char* credentials;
        Iax::EventType outcome;
    };
    const Case cases[] = {
        {"carol:secret@", Iax::kEventAccept},
        {"", Iax::kEventReject},
        {"carol:guess@", Iax::kEventTimeout},
    };
    engine_.AddUser("secret");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.credentials);
        Iax::Session* far = CallEngine("alice", kUlaw, kUlaw, c.credentials);
        ASSERT_NE(engine_.PeerWaitFor(c.outcome, 12s), nullptr);
        if (c.outcome != Iax::kEventAccept) continue;
        const auto created = engine_.WaitFor("CallCreated", 2s);
        ASSERT_TRUE(created);
        EXPECT_TRUE(far->encrypting);
        const auto call = static_cast<std::int32_t>(created->numbers.at(1));
        ASSERT_EQ(engine_.manager().callAccept(call), Result::Ok);
        ASSERT_NE(engine_.PeerWaitFor(Iax::kEventAnswer, 2s), nullptr);
        std::vector<std::int16_t> heardByPeer;
        std::vector<std::int16_t> playedByEngine;
        Talk(far, heardByPeer, playedByEngine);
        const std::vector<std::int16_t> tail(playedByEngine.end() - 2000, playedByEngine.end());
        EXPECT_GT(Amplitude(tail, 440), kToneFound) << "the encrypted voice did not play";
        ASSERT_GE(heardByPeer.size(), 2000u);
        const std::vector<std::int16_t> heard(heardByPeer.end() - 2000, heardByPeer.end());
        EXPECT_GT(Amplitude(heard, 1000), kToneFound) << "the encrypted voice did not arrive";
        EXPECT_EQ(engine_.manager().callHangup(call), Result::Ok);
        EXPECT_NE(engine_.PeerWaitFor(Iax::kEventHangup, 2s), nullptr);
    }
    EXPECT_FALSE(engine_.WaitFor("CallCreated", 100ms));
}

// The engine joins its two calls and leaves: each far end now talks to the
// other, and the engine forgets both calls.
TEST_F(IaxCallManagerTest, AttendedTransferHandsTheTwoFarEndsToEachOther) {
    std::int32_t first = -1;
    Iax::Session* firstFar = DialAndAnswer(first);
    ASSERT_NE(firstFar, nullptr);
    ASSERT_TRUE(engine_.WaitFor("CallAccept", 2s));
    IaxTest::LayerEndpoint other(ManagerFixture::kPeerPort + 60);
    engine_.AlsoRun(other);
    const std::int32_t bob =
        engine_.manager()
            .addUser({"alice", "", "127.0.0.1:" + std::to_string(other.Port()), "", "Alice", "100"})
            .value_or(-1);
    ASSERT_EQ(engine_.manager().addUserCodec(bob, 0), Result::Ok);
    std::int32_t second = -1;
    ASSERT_EQ(engine_.manager().callCreate(bob, "300", &second), Result::Ok);
    const auto secondConnect = other.WaitFor(Iax::kEventConnect, 2s, {&engine_.peer()});
    ASSERT_NE(secondConnect, nullptr);
    Iax::Session* secondFar = secondConnect->session;
    other.layer().Accept(secondFar, kUlaw);
    other.layer().SendControl(secondFar, 4 /* answer */);
    ASSERT_TRUE(engine_.WaitFor("CallAccept", 2s));
    EXPECT_EQ(engine_.manager().callHold(second), Result::Ok);

    // Text passes on a call like voice does.
    ASSERT_EQ(engine_.peer().layer().SendText(firstFar, "hello"), Iax::Status::kOk);
    const auto text = engine_.WaitFor("CallRecvText", 2s);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->texts.at(0), "hello");

    EXPECT_EQ(engine_.manager().attendedTransfer(first, first), Result::NotAvailable);
    ASSERT_EQ(engine_.manager().attendedTransfer(first, second), Result::Ok);
    std::set<std::int64_t> transferred;
    for (int i = 0; i < 2; ++i) {
        const auto succeeded = engine_.WaitFor("CallTransferSucceeded", 3s);
        ASSERT_TRUE(succeeded);
        transferred.insert(succeeded->numbers.at(0));
    }
    EXPECT_EQ(transferred, (std::set<std::int64_t>{first, second}));
    EXPECT_NE(engine_.PeerWaitFor(Iax::kEventTransfer, 2s), nullptr);
    EXPECT_NE(other.WaitFor(Iax::kEventTransfer, 2s, {&engine_.peer()}), nullptr);
    EXPECT_EQ(engine_.manager().callHangup(first), Result::NotAvailable);
    EXPECT_EQ(engine_.manager().callHangup(second), Result::NotAvailable);
    EXPECT_EQ(engine_.audio().Count(0) + engine_.audio().Count(2), 0u);
    // The far ends' calls go on without the engine.
    ASSERT_EQ(engine_.peer().layer().Hangup(firstFar, "done", 16), Iax::Status::kOk);
    EXPECT_NE(other.WaitFor(Iax::kEventHangup, 2s, {&engine_.peer()}), nullptr);
    EXPECT_FALSE(engine_.WaitFor("CallHangup", 200ms));
}

TEST_F(IaxCallManagerTest, HoldAskedBeforeTheAnswerIsSentOnAnswer) {
    std::int32_t call = -1;
    const auto connect = Dial(call);
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(engine_.manager().callHold(call), Result::Ok);
    engine_.Idle(100ms);
    EXPECT_EQ(engine_.peer().WaitFor(Iax::kEventQuelch, 0ms), nullptr);
    engine_.peer().layer().Accept(connect->session, kUlaw);
    engine_.peer().layer().SendControl(connect->session, 4 /* answer */);
    ASSERT_TRUE(engine_.WaitFor("CallAccept", 2s));
    EXPECT_NE(engine_.PeerWaitFor(Iax::kEventQuelch, 2s), nullptr);
    EXPECT_EQ(engine_.audio().Count(0) + engine_.audio().Count(2), 0u);
}

TEST_F(IaxCallManagerTest, TheFarEndsRejectionEndsAnOutgoingCallWithItsCause) {
    std::int32_t call = -1;
    const auto connect = Dial(call);
    ASSERT_NE(connect, nullptr);
    engine_.peer().layer().Reject(connect->session, "Congestion", 34);
    const auto reject = engine_.WaitFor("CallReject", 2s);
    ASSERT_TRUE(reject);
    EXPECT_EQ(reject->numbers.at(0), call);
    EXPECT_EQ(reject->numbers.at(1), 34);
    EXPECT_EQ(engine_.manager().callHangup(call), Result::NotAvailable);
}

TEST_F(IaxCallManagerTest, DestinationsAndAccountsThatWouldRewriteTheDialStringAreRefused) {
    const std::int32_t user = engine_.AddUser();
    std::int32_t call = -1;
    for (const char* destination : {"200/evil", "200@other", "2 00", "200\n"}) {
        EXPECT_EQ(engine_.manager().callCreate(user, destination, &call), Result::InvalidArgument)
            << destination;
    }
    for (const UserParameters& account :
         {UserParameters{"ali@ce", "s", "127.0.0.1", "", "", ""},
          UserParameters{"alice", "s/x", "127.0.0.1", "", "", ""},
          UserParameters{"alice", "s", "evil@127.0.0.1", "", "", ""},
          UserParameters{"alice", "s", "", "", "", ""}}) {
        EXPECT_EQ(engine_.manager().addUser(account), std::nullopt)
            << account.userName << account.host;
    }
    EXPECT_EQ(engine_.peer().WaitFor(Iax::kEventConnect, 100ms), nullptr);
}

}  // namespace
