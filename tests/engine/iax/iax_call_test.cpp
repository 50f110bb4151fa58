// Calls between protocol layers on loopback: set-up with authentication,
// voice both ways, DTMF and text, hang-up, with and without encryption, a
// native transfer, and hostile datagrams during a call.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "datagram_mutator.h"
#include "iax_frame.h"
#include "iax_ies.h"
#include "iax_protocol.h"
#include "iax_rsa_key.h"
#include "layer_endpoint.h"
#include "manual_clock.h"
#include "rsa_test_key.h"
#include "trunk_frame_builder.h"
#include "tshark_capture.h"
#include "udp_probe.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using IaxTest::LayerEndpoint;

constexpr std::uint16_t kBasePort = 44000;
constexpr std::uint32_t kUlaw = 0x4;
constexpr int kFrames = 25;

// A voice frame whose bytes say which frame it is, and that a capture can
// be searched for.
Bytes VoiceFrame(int index) {
    return Bytes(160, static_cast<std::uint8_t>(0xa0 + index % 16));
}

struct Call {
    Iax::Session* caller = nullptr;
    Iax::Session* callee = nullptr;
};

// The caller dials, the callee challenges (and asks for encryption), accepts,
// rings and answers.
Call Establish(LayerEndpoint& caller, LayerEndpoint& callee, bool encrypt) {
    Call call;
    call.caller = caller.layer().NewSession();
    Iax::CallRequest request;
    request.destination = "alice:secret@127.0.0.1:" + std::to_string(callee.Port()) + "/200";
    request.callerNumber = "100";
    request.callerName = "Caller";
    request.format = kUlaw;
    request.capability = kUlaw | 0x2;
    EXPECT_EQ(caller.layer().Call(call.caller, request), Iax::Status::kOk);

    const auto connect = callee.WaitFor(Iax::kEventConnect, 2s, {&caller});
    if (!connect) {
        ADD_FAILURE() << "no call arrived";
        return call;
    }
    call.callee = connect->session;
    EXPECT_EQ(connect->ies.String(Iax::kIeCalledNumber), "200");
    EXPECT_EQ(connect->ies.String(Iax::kIeCallingNumber), "100");
    EXPECT_EQ(connect->ies.String(Iax::kIeCallingName), "Caller");
    EXPECT_EQ(connect->ies.String(Iax::kIeUsername), "alice");
    EXPECT_EQ(connect->format, kUlaw);
    EXPECT_EQ(connect->ies.Number(Iax::kIeCapability), kUlaw | 0x2);

    EXPECT_EQ(callee.layer().AuthRequest(call.callee, Iax::kAuthMd5, "secret", encrypt),
              Iax::Status::kOk);
    const auto reply = callee.WaitFor(Iax::kEventAuthReply, 2s, {&caller});
    EXPECT_TRUE(reply && reply->authenticated);

    EXPECT_EQ(callee.layer().Accept(call.callee, kUlaw), Iax::Status::kOk);
    EXPECT_EQ(callee.layer().SendControl(call.callee, Iax::kRinging), Iax::Status::kOk);
    const auto accepted = caller.WaitFor(Iax::kEventAccept, 2s, {&callee});
    EXPECT_TRUE(accepted && accepted->format == kUlaw);
    EXPECT_NE(caller.WaitFor(Iax::kEventRinging, 2s, {&callee}), nullptr);
    EXPECT_EQ(callee.layer().SendControl(call.callee, Iax::kAnswer), Iax::Status::kOk);
    EXPECT_NE(caller.WaitFor(Iax::kEventAnswer, 2s, {&callee}), nullptr);
    return call;
}

// Sends kFrames voice frames each way, 20 ms apart, and checks what arrives:
// every frame, in order, on a 20 ms timestamp grid.
void ExchangeVoice(LayerEndpoint& a, Iax::Session* fromA, LayerEndpoint& b, Iax::Session* fromB) {
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(a.layer().SendVoice(fromA, kUlaw, VoiceFrame(i), 160), Iax::Status::kOk);
        ASSERT_EQ(b.layer().SendVoice(fromB, kUlaw, VoiceFrame(i), 160), Iax::Status::kOk);
        a.Idle(20ms, {&b});
    }
    a.Idle(100ms, {&b});
    for (LayerEndpoint* side : {&a, &b}) {
        SCOPED_TRACE(side == &a ? "first side" : "second side");
        std::vector<std::unique_ptr<Iax::Event>> voice;
        while (auto event = side->WaitFor(Iax::kEventVoice, 0ms)) voice.push_back(std::move(event));
        ASSERT_EQ(voice.size(), static_cast<std::size_t>(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_EQ(voice[i]->data, VoiceFrame(i)) << i;
            EXPECT_EQ(voice[i]->format, kUlaw);
            EXPECT_EQ(voice[i]->timestamp - voice[0]->timestamp, 20u * i) << i;
            EXPECT_EQ(voice[i]->session, side == &a ? fromA : fromB);
        }
    }
}

bool CaptureHolds(const std::string& path, const Bytes& pattern) {
    std::ifstream file(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) != bytes.end();
}

class IaxCallTest : public ::testing::TestWithParam<bool> {};

TEST_P(IaxCallTest, CallWithVoiceDtmfTextAndHangup) {
    const bool encrypt = GetParam();
    LayerEndpoint caller(kBasePort);
    LayerEndpoint callee(kBasePort + 10);
    const std::string path = std::string(RINGOVA_BINARY_DIR) +
                             (encrypt ? "/iax_call_encrypted.pcapng" : "/iax_call.pcapng");
    RingovaTest::TsharkCapture capture("udp port " + std::to_string(caller.Port()) +
                                           " or udp port " + std::to_string(callee.Port()),
                                       path);

    const Call call = Establish(caller, callee, encrypt);
    ASSERT_NE(call.callee, nullptr);
    ExchangeVoice(caller, call.caller, callee, call.callee);

    ASSERT_EQ(caller.layer().SendDtmf(call.caller, '7'), Iax::Status::kOk);
    const auto dtmf = callee.WaitFor(Iax::kEventDtmf, 2s, {&caller});
    ASSERT_NE(dtmf, nullptr);
    EXPECT_EQ(dtmf->subclass, static_cast<std::uint32_t>('7'));
    ASSERT_EQ(callee.layer().SendText(call.callee, "hello"), Iax::Status::kOk);
    const auto text = caller.WaitFor(Iax::kEventText, 2s, {&callee});
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->data.begin(), text->data.end()), "hello");
    ASSERT_EQ(caller.layer().Quelch(call.caller, true), Iax::Status::kOk);
    const auto quelch = callee.WaitFor(Iax::kEventQuelch, 2s, {&caller});
    ASSERT_NE(quelch, nullptr);
    EXPECT_TRUE(quelch->ies.Has(Iax::kIeMusicOnHold));

    ASSERT_EQ(caller.layer().Hangup(call.caller, "User call hangup", 16), Iax::Status::kOk);
    caller.layer().DestroySession(call.caller);
    const auto hangup = callee.WaitFor(Iax::kEventHangup, 2s, {&caller});
    ASSERT_NE(hangup, nullptr);
    EXPECT_EQ(hangup->ies.Number(Iax::kIeCauseCode), 16u);
    EXPECT_EQ(hangup->ies.String(Iax::kIeCause), "User call hangup");
    callee.layer().DestroySession(call.callee);
    callee.Idle(200ms, {&caller});
    EXPECT_EQ(caller.layer().SessionCount(), 0u) << "the hang-up was acknowledged";
    EXPECT_EQ(callee.layer().SessionCount(), 0u);
    EXPECT_TRUE(caller.Kept().empty());
    EXPECT_TRUE(callee.Kept().empty());
    EXPECT_EQ(caller.layer().DroppedFrames() + callee.layer().DroppedFrames(), 0u);
    capture.Stop();

    // Voice is only readable on the wire without encryption.
    EXPECT_EQ(CaptureHolds(path, Bytes(64, 0xa5)), !encrypt);
    const std::string asIax = "-d udp.port==" + std::to_string(caller.Port()) +
                              ",iax2 -d udp.port==" + std::to_string(callee.Port()) + ",iax2 ";
    // Past the call numbers an enciphered full frame is cipher text, which a
    // dissector without the key reads as a random frame type; only the plain
    // call can be held to a clean dissection.
    if (!encrypt) {
        EXPECT_EQ(capture.Dissect(asIax + "-Y _ws.malformed"), std::vector<std::string>{});
        EXPECT_EQ(capture.Dissect(asIax + "-Y \"_ws.expert.severity >= 8388608\""),
                  std::vector<std::string>{});
    }
    const auto all = capture.Dissect("");
    EXPECT_EQ(capture.Dissect(asIax + "-Y iax2").size(), all.size());
    EXPECT_GT(all.size(), static_cast<std::size_t>(2 * kFrames));
}

INSTANTIATE_TEST_SUITE_P(Encryption, IaxCallTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Encrypted" : "Plain";
                         });

TEST(IaxAuthentication, TheCalleeChecksTheCallersSignatureOrPassword) {
    const IaxTest::RsaTestKey key = IaxTest::MakeRsaKey();
    const IaxTest::RsaTestKey otherKey = IaxTest::MakeRsaKey();
    struct Case {
        const char* name;
        std::uint16_t methods;
        const std::string* callerKey;
        std::string secret;
        bool authenticated;
    };
    const Case cases[] = {
        {"rsa", Iax::kAuthRsa, &key.privatePem, "", true},
        {"rsa with another key", Iax::kAuthRsa, &otherKey.privatePem, "", false},
        {"plaintext", Iax::kAuthPlaintext, nullptr, "secret", true},
        {"wrong password", Iax::kAuthPlaintext, nullptr, "guess", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerEndpoint caller(kBasePort + 80);
        LayerEndpoint callee(kBasePort + 90);
        Iax::Session* outgoing = caller.layer().NewSession();
        if (c.callerKey) outgoing->localKey = Iax::RsaKey::FromPrivatePem(*c.callerKey);
        Iax::CallRequest request;
        request.destination =
            "alice:" + c.secret + "@127.0.0.1:" + std::to_string(callee.Port()) + "/200";
        request.format = kUlaw;
        ASSERT_EQ(caller.layer().Call(outgoing, request), Iax::Status::kOk);
        const auto connect = callee.WaitFor(Iax::kEventConnect, 2s, {&caller});
        ASSERT_NE(connect, nullptr);
        connect->session->peerKey = Iax::RsaKey::FromPublicPem(key.publicPem);
        ASSERT_EQ(callee.layer().AuthRequest(connect->session, c.methods, "secret", false),
                  Iax::Status::kOk);
        const auto reply = callee.WaitFor(Iax::kEventAuthReply, 2s, {&caller});
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->authenticated, c.authenticated);
    }
}

TEST(IaxTransfer, TheBridgeHandsItsTwoCallsOverToEachOther) {
    LayerEndpoint first(kBasePort + 20);
    LayerEndpoint bridge(kBasePort + 30);
    LayerEndpoint second(kBasePort + 40);
    const Call one = Establish(first, bridge, false);
    const Call two = Establish(second, bridge, false);
    ASSERT_TRUE(one.callee && two.callee);

    ASSERT_EQ(bridge.layer().SetupTransfer(one.callee, two.callee), Iax::Status::kOk);
    const auto ready = bridge.WaitFor(Iax::kEventTransferReady, 3s, {&first, &second});
    ASSERT_NE(ready, nullptr);
    ASSERT_EQ(bridge.layer().TransferRelease(one.callee), Iax::Status::kOk);
    ASSERT_EQ(bridge.layer().TransferRelease(two.callee), Iax::Status::kOk);
    for (LayerEndpoint* side : {&first, &second}) {
        const auto transferred = side->WaitFor(Iax::kEventTransfer, 2s, {&bridge, &first, &second});
        ASSERT_NE(transferred, nullptr);
        EXPECT_EQ(transferred->session, side == &first ? one.caller : two.caller);
    }
    ExchangeVoice(first, one.caller, second, two.caller);
    EXPECT_EQ(bridge.WaitFor(Iax::kEventVoice, 0ms), nullptr)
        << "voice no longer passes the bridge";

    ASSERT_EQ(first.layer().Hangup(one.caller, "done", 16), Iax::Status::kOk);
    const auto hangup = second.WaitFor(Iax::kEventHangup, 2s, {&first, &bridge});
    ASSERT_NE(hangup, nullptr);
    EXPECT_EQ(hangup->session, two.caller);
}

// What a peer that hands out call tokens saw of one opening request.
struct Sent {
    Iax::FullFrameHeader header;
    Iax::Ies ies;
};

std::vector<Sent> NewsWithin(const IaxTest::UdpProbe& probe, LayerEndpoint& caller,
                             std::chrono::milliseconds span) {
    std::vector<Sent> sent;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        caller.Pump();
        while (auto datagram = probe.Take()) {
            const Iax::ParsedFrame frame = Iax::ParseFrame(*datagram);
            if (frame.kind != Iax::ParsedFrame::kFull || frame.full.subclass != Iax::kNew) continue;
            Sent one{frame.full, {}};
            EXPECT_TRUE(one.ies.Parse(frame.payload));
            sent.push_back(std::move(one));
        }
        std::this_thread::sleep_for(1ms);
    }
    return sent;
}

std::string Token(const Sent& sent) {
    const Bytes* token = sent.ies.Bytes(Iax::kIeCallToken);
    return token ? std::string(token->begin(), token->end()) : "(none)";
}

// A peer that keeps nothing until the caller proves it receives at its
// address answers the first NEW with a token; the NEW goes again from the
// start with it, and only once.
TEST(IaxCallToken, TheNewGoesAgainWithTheTokenOnlyWhenItsPeerAsksFirst) {
    struct Case {
        const char* name;
        std::optional<std::string> token;  // the element, absent when unset
        bool fromStranger;
        bool peerAnsweredFirst;
        bool resent;
    };
    const Case cases[] = {
        {"asked", "1234?cafe", false, false, true},
        {"no token", std::nullopt, false, false, false},
        {"empty token", "", false, false, false},
        {"another address", "1234?cafe", true, false, false},
        {"call already answered", "1234?cafe", false, true, false},
    };
    std::uint16_t base = kBasePort + 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base += 10;
        LayerEndpoint caller(base);
        IaxTest::UdpProbe peer(base + 3);
        IaxTest::UdpProbe stranger(base + 6);
        Iax::Session* session = caller.layer().NewSession();
        Iax::CallRequest request;
        request.destination = "127.0.0.1:" + std::to_string(peer.Port()) + "/200";
        request.format = kUlaw;
        ASSERT_EQ(caller.layer().Call(session, request), Iax::Status::kOk);
        const auto first = peer.TakeWithin(1s);
        ASSERT_TRUE(first);
        const Iax::ParsedFrame opening = Iax::ParseFrame(*first);
        Iax::Ies openingIes;
        ASSERT_TRUE(openingIes.Parse(opening.payload));
        ASSERT_NE(openingIes.Bytes(Iax::kIeCallToken), nullptr) << "support is offered";
        EXPECT_TRUE(openingIes.Bytes(Iax::kIeCallToken)->empty());

        Iax::FullFrameHeader reply{.sourceCall = 1,
                                   .destinationCall = session->CallNumber(),
                                   .timestamp = opening.full.timestamp,
                                   .inSequence = 1,
                                   .type = Iax::kIaxControl};
        if (c.peerAnsweredFirst) {
            reply.sourceCall = 9;
            reply.subclass = Iax::kAck;
            peer.SendTo(caller.Port(), Iax::EncodeFullFrame(reply, {}));
            caller.Idle(20ms);
        }
        reply.subclass = Iax::kCallToken;
        Iax::IeWriter tokenIes;
        if (c.token) tokenIes.String(Iax::kIeCallToken, *c.token);
        (c.fromStranger ? stranger : peer)
            .SendTo(caller.Port(), Iax::EncodeFullFrame(reply, tokenIes.Data()));
        auto sent = NewsWithin(peer, caller, 150ms);
        if (!c.resent) {
            for (const Sent& again : sent) {
                EXPECT_TRUE(again.header.retransmitted);
                EXPECT_EQ(Token(again), "") << "only the first NEW's offer again";
            }
            EXPECT_EQ(caller.layer().DroppedFrames(), 1u);
            continue;
        }
        // A retransmission of the first NEW may still have been on its way.
        std::erase_if(sent, [](const Sent& again) { return Token(again).empty(); });
        ASSERT_FALSE(sent.empty());
        EXPECT_FALSE(sent[0].header.retransmitted);
        EXPECT_EQ(sent[0].header.sourceCall, session->CallNumber());
        EXPECT_EQ(sent[0].header.destinationCall, 0);
        EXPECT_EQ(sent[0].header.outSequence, 0);
        EXPECT_EQ(sent[0].header.inSequence, 0);
        EXPECT_EQ(Token(sent[0]), *c.token);
        EXPECT_EQ(sent[0].ies.String(Iax::kIeCalledNumber), "200");
        EXPECT_EQ(sent[0].ies.Number(Iax::kIeFormat), kUlaw);

        // A second token is not followed: two peers cannot keep each other busy.
        tokenIes = Iax::IeWriter().String(Iax::kIeCallToken, "again");
        peer.SendTo(caller.Port(), Iax::EncodeFullFrame(reply, tokenIes.Data()));
        for (const Sent& later : NewsWithin(peer, caller, 150ms)) {
            EXPECT_EQ(Token(later), *c.token);
        }
        EXPECT_EQ(caller.layer().DroppedFrames(), 1u);
    }
}

// Trunked voice reaches the call whose number and peer address it carries,
// timed by its own timestamps or, without them, by the trunk's clock; a
// trunk that does not hold together, or voice for no call, is dropped and
// counted, and nothing else of it is taken.
TEST(IaxTrunk, TrunkedVoiceReachesItsCallAndBrokenTrunksAreCounted) {
    using IaxTest::Trunk;
    IaxTest::ManualClock clock;
    Iax::Layer layer(clock);
    ASSERT_GT(layer.Init(kBasePort + 200, {htonl(INADDR_LOOPBACK)}), 0);
    const sockaddr_in peer = IaxTest::Loopback(kBasePort + 203);
    const sockaddr_in stranger = IaxTest::Loopback(kBasePort + 206);
    Iax::Session* call = layer.NewSession();
    call->peer = peer;
    call->peerCallNumber = 7;
    Iax::Session* secure = layer.NewSession();
    secure->peer = peer;
    secure->peerCallNumber = 8;
    secure->encrypting = true;
    // The first voice of a call comes in a full frame, giving the format.
    layer.HandleDatagram(Iax::EncodeFullFrame({.sourceCall = 7,
                                               .destinationCall = call->CallNumber(),
                                               .timestamp = 1000,
                                               .type = Iax::kVoice,
                                               .subclass = kUlaw},
                                              VoiceFrame(0)),
                         peer);
    const auto first = layer.GetEvent(false);
    ASSERT_TRUE(first && first->type == Iax::kEventVoice);

    struct Step {
        const char* name;
        Bytes datagram;
        sockaddr_in from;
        std::vector<std::uint32_t> timestamps;  // of the voice taken, in order
        std::uint64_t dropped;
    };
    const Bytes voice = VoiceFrame(3);
    Bytes cut = Trunk(true, 9000, {{7, 1060, voice}});
    cut.pop_back();
    const Step steps[] = {
        {"with timestamps",
         Trunk(true, 9000, {{7, 1020, voice}, {7, 1040, voice}}),
         peer,
         {1020, 1040},
         0},
        {"without: one frame on", Trunk(false, 7000, {{7, 0, voice}}), peer, {1060}, 0},
        {"without: the trunk's clock", Trunk(false, 7040, {{7, 0, voice}}), peer, {1100}, 0},
        {"an unknown call beside",
         Trunk(true, 9100, {{9, 1120, voice}, {7, 1120, voice}}),
         peer,
         {1120},
         1},
        {"from another address", Trunk(true, 9120, {{7, 1140, voice}}), stranger, {}, 1},
        {"an encrypting call", Trunk(true, 9120, {{8, 1140, voice}}), peer, {}, 1},
        {"an empty entry", Trunk(true, 9120, {{7, 1140, {}}}), peer, {}, 1},
        {"cut short", cut, peer, {}, 1},
        {"a length past the end", Bytes{0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 0, 9, 1, 2}, peer, {}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::uint64_t droppedBefore = layer.DroppedFrames();
        layer.HandleDatagram(step.datagram, step.from);
        std::vector<std::uint32_t> timestamps;
        while (auto event = layer.GetEvent(false)) {
            ASSERT_EQ(event->type, Iax::kEventVoice);
            EXPECT_EQ(event->session, call);
            EXPECT_EQ(event->format, kUlaw);
            EXPECT_EQ(event->data, voice);
            timestamps.push_back(event->timestamp);
        }
        EXPECT_EQ(timestamps, step.timestamps);
        EXPECT_EQ(layer.DroppedFrames() - droppedBefore, step.dropped);
    }
}

TEST(IaxHostileInput, MutatedDatagramsAreDroppedAndTheCallGoesOn) {
    LayerEndpoint caller(kBasePort + 50);
    LayerEndpoint callee(kBasePort + 60);
    const Call call = Establish(caller, callee, false);
    ASSERT_NE(call.callee, nullptr);

    IaxTest::UdpProbe attacker(kBasePort + 70);
    Iax::FullFrameHeader header;
    header.sourceCall = 9;
    header.destinationCall = call.callee->CallNumber();
    header.type = Iax::kIaxControl;
    header.subclass = Iax::kHangup;
    const std::vector<Bytes> seeds = {
        Iax::EncodeFullFrame(
            header, Iax::IeWriter().String(Iax::kIeCause, "bye").U8(Iax::kIeCauseCode, 16).Data()),
        Iax::EncodeMiniFrame(call.callee->peerCallNumber, 100, VoiceFrame(1)),
        Iax::EncodeFullFrame({.sourceCall = 9, .type = Iax::kIaxControl, .subclass = Iax::kNew},
                             Iax::IeWriter().String(Iax::kIeCalledNumber, "200").Data()),
    };
    std::mt19937 random(5456);
    const std::uint64_t droppedBefore = callee.layer().DroppedFrames();
    for (int i = 0; i < 3000; ++i) {
        const Bytes datagram = IaxTest::MutatedDatagram(seeds, random);
        attacker.SendTo(callee.Port(), datagram);
        if (i % 100 == 0) callee.Idle(1ms, {&caller});
    }
    callee.Idle(200ms, {&caller});
    EXPECT_GT(callee.layer().DroppedFrames(), droppedBefore);
    // Calls the flood opened are turned down; the real one still carries voice.
    while (auto connect = callee.WaitFor(Iax::kEventConnect, 0ms)) {
        callee.layer().Reject(connect->session, "No", 21);
        callee.layer().DestroySession(connect->session);
    }
    callee.Kept().clear();
    ExchangeVoice(caller, call.caller, callee, call.callee);
    ASSERT_EQ(caller.layer().Hangup(call.caller, "done", 16), Iax::Status::kOk);
    EXPECT_NE(callee.WaitFor(Iax::kEventHangup, 2s, {&caller}), nullptr);
}

}  // namespace
