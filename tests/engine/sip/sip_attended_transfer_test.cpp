// An attended transfer among three engines, each on a sound device that
// plays a tone of its own: alice calls bob, holds him, calls carol, and hands
// bob over to carol. Bob's engine follows the REFER with an INVITE that
// replaces carol's call with alice; carol's engine takes it over at once.
// Alice's two calls end, and bob and carol hear each other's tone and no
// longer alice's.

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <iostream>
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
constexpr double kAliceTone = 440.0;
constexpr double kBobTone = 700.0;
constexpr double kCarolTone = 1100.0;

struct Party {
    explicit Party(double tone)
        : device(tone, kAmplitude), engine(FreeUdpPort(), "127.0.0.1", Options(device)) {}
    static HarnessOptions Options(ToneAudioLayer& device) {
        HarnessOptions options;
        options.audio = &device;
        return options;
    }
    std::string address() { return "127.0.0.1:" + std::to_string(engine.manager().sipPort()); }
    std::int32_t Answer() {
        const auto offered = engine.WaitFor("CallCreated", 5s);
        if (!offered) return -1;
        const auto call = static_cast<std::int32_t>(offered->numbers.at(1));
        return engine.manager().callAccept(call) == Result::Ok ? call : -1;
    }

    ToneAudioLayer device;
    ManagerHarness engine;
};

// One field of the SIP requests tshark saw leave a port that match a display
// filter, one line each.
std::string RequestField(const RingovaTest::TsharkCapture& capture, const std::string& filter,
                         std::uint16_t port, const std::string& field) {
    std::string text;
    for (const auto& line : capture.Dissect("-Y \"" + filter + " && udp.srcport == " +
                                            std::to_string(port) + "\" -T fields -e " + field)) {
        text += line + "\n";
    }
    return text;
}

TEST(SipAttendedTransferTest, TheTwoRemotePartiesEndUpTalking) {
    Party alice(kAliceTone);
    Party bob(kBobTone);
    Party carol(kCarolTone);
    const auto sipPort = [](Party& party) {
        return static_cast<std::uint16_t>(party.engine.manager().sipPort());
    };
    RingovaTest::TsharkCapture capture("udp port " + std::to_string(sipPort(alice)) +
                                           " or udp port " + std::to_string(sipPort(bob)) +
                                           " or udp port " + std::to_string(sipPort(carol)),
                                       TestDirectory("attended-transfer") + "/sip.pcapng");
    const auto toBob = AddLoopbackUser(alice.engine, "alice", bob.address(), {0, 29});
    const auto toCarol = AddLoopbackUser(alice.engine, "alice", carol.address(), {0, 29});
    // Bob's requests go through carol's engine as his proxy: the new call
    // reaches her there.
    AddLoopbackUser(bob.engine, "bob", carol.address(), {0, 29});
    AddLoopbackUser(carol.engine, "carol", "127.0.0.1:9", {0, 29});

    std::int32_t aliceBob = -1;
    ASSERT_EQ(alice.engine.manager().callCreate(toBob, "bob", &aliceBob), Result::Ok);
    const std::int32_t bobAlice = bob.Answer();
    ASSERT_GE(bobAlice, 0);
    ASSERT_TRUE(alice.engine.WaitFor("CallAccept", 5s));
    ASSERT_EQ(alice.engine.manager().callHold(aliceBob), Result::Ok);
    std::int32_t aliceCarol = -1;
    ASSERT_EQ(alice.engine.manager().callCreate(toCarol, "carol", &aliceCarol), Result::Ok);
    const std::int32_t carolAlice = carol.Answer();
    ASSERT_GE(carolAlice, 0);
    ASSERT_TRUE(alice.engine.WaitFor("CallAccept", 5s));
    std::this_thread::sleep_for(500ms);

    ASSERT_EQ(alice.engine.manager().attendedTransfer(aliceBob, aliceCarol), Result::Ok);

    // Bob leaves alice and calls carol in her place.
    const auto bobLeft = bob.engine.WaitFor("CallHangup", 5s);
    ASSERT_TRUE(bobLeft);
    EXPECT_EQ(bobLeft->numbers, (std::vector<std::int64_t>{bobAlice, 16}));
    const auto bobTransferred = bob.engine.WaitFor("CallTransfer", 1s);
    ASSERT_TRUE(bobTransferred);
    EXPECT_EQ(bobTransferred->texts.at(0), "carol@" + carol.address());
    const auto bobConnected = bob.engine.WaitFor("CallAccept", 5s);
    ASSERT_TRUE(bobConnected);
    const auto bobCarol = static_cast<std::int32_t>(bobConnected->numbers.at(0));
    EXPECT_EQ(bobConnected->numbers.at(1), 1) << "carol answered";

    // Carol's engine answers the replacing call itself and leaves alice.
    const auto carolOffered = carol.engine.WaitFor("CallCreated", 5s);
    ASSERT_TRUE(carolOffered);
    const auto carolBob = static_cast<std::int32_t>(carolOffered->numbers.at(1));
    EXPECT_EQ(carolOffered->texts.at(0).rfind("bob@", 0), 0u) << carolOffered->texts.at(0);
    const auto carolAnswered = carol.engine.WaitFor("CallAccept", 2s);
    ASSERT_TRUE(carolAnswered);
    EXPECT_EQ(carolAnswered->numbers.at(0), carolBob);
    EXPECT_EQ(carolAnswered->numbers.at(1), 0) << "answered by carol's engine";
    const auto carolLeft = carol.engine.WaitFor("CallHangup", 2s);
    ASSERT_TRUE(carolLeft);
    EXPECT_EQ(carolLeft->numbers, (std::vector<std::int64_t>{carolAlice, 16}));

    // Alice hears of the success, and both her calls are over.
    const auto succeeded = alice.engine.WaitFor("CallTransferSucceeded", 5s);
    ASSERT_TRUE(succeeded);
    EXPECT_EQ(succeeded->numbers.at(0), aliceBob);
    // The transferred call ends after the success is reported; carol's BYE
    // may end the consultation call before or after it.
    bool transferredEndedAfter = false;
    while (const auto hangup = alice.engine.WaitFor("CallHangup", 3s)) {
        if (hangup->numbers.at(0) == aliceBob) {
            transferredEndedAfter = true;
            break;
        }
    }
    EXPECT_TRUE(transferredEndedAfter);
    std::vector<std::int64_t> aliceEnded;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    for (;;) {
        aliceEnded.clear();
        for (const auto& hangup : alice.engine.Received("CallHangup")) {
            aliceEnded.push_back(hangup.numbers.at(0));
        }
        if (aliceEnded.size() >= 2 || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(10ms);
    }
    std::sort(aliceEnded.begin(), aliceEnded.end());
    EXPECT_EQ(aliceEnded, (std::vector<std::int64_t>{aliceBob, aliceCarol}));
    EXPECT_EQ(alice.engine.manager().callHangup(aliceBob), Result::NotAvailable);
    EXPECT_EQ(alice.engine.manager().callHangup(aliceCarol), Result::NotAvailable);

    std::this_thread::sleep_for(3s);
    const auto bobHeard = bob.device.Played();
    const auto carolHeard = carol.device.Played();
    EXPECT_EQ(bob.engine.manager().callHangup(bobCarol), Result::Ok);
    EXPECT_TRUE(carol.engine.WaitFor("CallHangup", 5s));
    capture.Stop();

    ASSERT_GE(bobHeard.size(), 8000u);
    ASSERT_GE(carolHeard.size(), 8000u);
    using RingovaTest::ToneAmplitude;
    std::cout << "after the transfer bob hears " << ToneAmplitude(bobHeard, kCarolTone)
              << " of carol's tone, carol " << ToneAmplitude(carolHeard, kBobTone)
              << " of bob's (sent " << kAmplitude << ")\n";
    EXPECT_NEAR(ToneAmplitude(bobHeard, kCarolTone), kAmplitude, kAmplitude * 0.3);
    EXPECT_NEAR(ToneAmplitude(carolHeard, kBobTone), kAmplitude, kAmplitude * 0.3);
    for (const auto* heard : {&bobHeard, &carolHeard}) {
        EXPECT_LT(ToneAmplitude(*heard, kAliceTone), kAmplitude * 0.1) << "alice is still heard";
    }

    // On the wire: alice's REFER names carol with a Replaces reference to
    // her call with carol, and bob's INVITE to carol carries it.
    const std::string referTo =
        RequestField(capture, "sip.Method == REFER", sipPort(alice), "sip.Refer-To");
    const std::string consultation = RequestField(
        capture, "sip.Method == INVITE && sip.to.user == carol", sipPort(alice), "sip.Call-ID");
    const std::string consultationCallId = consultation.substr(0, consultation.find('\n'));
    ASSERT_FALSE(consultationCallId.empty());
    // Header names in a URI are case-insensitive.
    const std::string referPrefix = "<sip:carol@" + carol.address() + "?Replaces=";
    EXPECT_EQ(strncasecmp(referTo.c_str(), referPrefix.c_str(), referPrefix.size()), 0) << referTo;
    const std::string replaces =
        RequestField(capture, "sip.Method == INVITE", sipPort(bob), "sip.Replaces");
    EXPECT_EQ(replaces.rfind(consultationCallId + ";", 0), 0u)
        << "bob's INVITE replaces \"" << replaces << "\", not " << consultationCallId;
    EXPECT_EQ(capture.Faults(), std::vector<std::string>{});
}

}  // namespace
