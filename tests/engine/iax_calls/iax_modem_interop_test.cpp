// iaxmodem, a third-party IAX2 peer, as the far end of the engine's IAX call
// manager on loopback: the engine calls it and it answers, it calls the
// engine and the engine answers. u-law voice flows both ways (the modem's
// fax tones play here), either side's hang-up reaches the other, and tshark
// reads every packet as clean IAX2.
#include <gtest/gtest.h>

#include <thread>

#include "iax_modem_peer.h"
#include "manager_fixture.h"
#include "peer_process.h"
#include "tone_analysis.h"
#include "tshark_capture.h"

namespace {

using namespace std::chrono_literals;
using IaxCallsTest::IaxModemPeer;
using IaxCallsTest::ManagerFixture;

// The modem dials its server at the default IAX2 port, so the engine takes it.
constexpr std::uint16_t kServerPort = 4569;
constexpr std::size_t kFrameSamples = 160;

double Amplitude(const std::vector<std::int16_t>& samples, double frequency) {
    return RingovaTest::ToneAmplitude(RingovaTest::ToFullScale(samples), 8000, frequency);
}

class IaxModemInteropTest : public ::testing::Test {
  protected:
    IaxModemInteropTest()
        : modem_("iax_modem_" +
                     std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()),
                 FreeUdpPort()),
          capture_("udp port " + std::to_string(kServerPort) + " or udp port " +
                       std::to_string(modem_.Port()),
                   TestDirectory(std::string("iax_modem_capture_") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                       "/call.pcapng") {}

    // Plays the sound device for a while: the engine's microphone hears
    // silence, and what the modem sends is played. What was played.
    std::vector<std::int16_t> Talk(std::chrono::milliseconds span) {
        std::vector<std::int16_t> played;
        const std::vector<std::int16_t> silence(kFrameSamples, 0);
        auto next = std::chrono::steady_clock::now();
        const auto end = next + span;
        while (next < end) {
            engine_.audio().Capture(silence);
            const auto frame = engine_.audio().Play(kFrameSamples);
            played.insert(played.end(), frame.begin(), frame.end());
            engine_.Idle(1ms);
            next += 20ms;
            std::this_thread::sleep_until(next);
        }
        return played;
    }

    // The capture, ended and read as IAX2: nothing malformed, no expert
    // errors, voice frames (full and mini) each way.
    void CheckWire(std::size_t minimumVoiceFrames) {
        capture_.Stop();
        const std::string asIax = "-d udp.port==" + std::to_string(kServerPort) +
                                  ",iax2 -d udp.port==" + std::to_string(modem_.Port()) + ",iax2 ";
        EXPECT_EQ(capture_.Dissect(asIax + "-Y _ws.malformed"), std::vector<std::string>{});
        EXPECT_EQ(capture_.Dissect(asIax + "-Y \"_ws.expert.severity >= 8388608\""),
                  std::vector<std::string>{});
        EXPECT_EQ(capture_.Dissect(asIax + "-Y iax2").size(), capture_.Dissect("").size());
        for (const std::uint16_t from : {kServerPort, modem_.Port()}) {
            const auto voice = capture_.Dissect(
                asIax + "-Y \"(iax2.packet_type == 0 || iax2.type == 2) && udp.srcport == " +
                std::to_string(from) + "\"");
            EXPECT_GT(voice.size(), minimumVoiceFrames) << "voice frames from port " << from;
        }
    }

    ManagerFixture engine_{kServerPort};
    IaxModemPeer modem_;
    RingovaTest::TsharkCapture capture_;
};

TEST_F(IaxModemInteropTest, TheEngineCallsTheModemWhichAnswers) {
    // A fax modem answering on the first ring sends its answer tone.
    for (const char* command : {"AT+FCLASS=1", "ATS0=1"}) {
        modem_.Send(command);
        ASSERT_TRUE(modem_.WaitForAnswer("OK", 3s)) << modem_.Answers();
    }
    const std::int32_t user =
        engine_.manager()
            .addUser(
                {"ringova", "", "127.0.0.1:" + std::to_string(modem_.Port()), "", "Ringova", "100"})
            .value_or(-1);
    ASSERT_GE(user, 0);
    ASSERT_EQ(engine_.manager().addUserCodec(user, 0), Result::Ok);
    std::int32_t call = -1;
    ASSERT_EQ(engine_.manager().callCreate(user, "555", &call), Result::Ok);
    ASSERT_TRUE(engine_.WaitFor("CallAccept", 10s)) << modem_.Answers();
    EXPECT_TRUE(modem_.WaitForAnswer("RING", 1s)) << modem_.Answers();

    const std::vector<std::int16_t> played = Talk(3s);
    EXPECT_GT(Amplitude(played, 2100), 0.03) << "the modem's answer tone did not play here";
    EXPECT_LT(Amplitude(played, 700), 0.005);
    EXPECT_EQ(engine_.manager().callHangup(call), Result::Ok);
    EXPECT_TRUE(modem_.WaitForAnswer("NO CARRIER", 5s)) << modem_.Answers();
    EXPECT_TRUE(modem_.Running()) << "see " << modem_.LogPath();
    engine_.Idle(300ms);
    CheckWire(100);
}

TEST_F(IaxModemInteropTest, TheModemCallsTheEngineWhichAnswers) {
    const std::int32_t user = engine_.manager()
                                  .addUser({"200", "", "127.0.0.1:" + std::to_string(modem_.Port()),
                                            "", "Ringova", "100"})
                                  .value_or(-1);
    ASSERT_GE(user, 0);
    ASSERT_EQ(engine_.manager().addUserCodec(user, 0), Result::Ok);
    // A fax modem calling sends its calling tone, waits three seconds for a
    // fax answer that never comes and hangs up.
    for (const char* command : {"AT+FCLASS=1", "ATS7=3"}) {
        modem_.Send(command);
        ASSERT_TRUE(modem_.WaitForAnswer("OK", 3s)) << modem_.Answers();
    }
    modem_.Send("ATDT200");
    const auto created = engine_.WaitFor("CallCreated", 10s);
    ASSERT_TRUE(created) << modem_.Answers();
    const auto call = static_cast<std::int32_t>(created->numbers.at(1));
    EXPECT_EQ(created->numbers.at(0), user) << "the called number picks the user";
    EXPECT_EQ(engine_.manager().callAccept(call), Result::Ok);

    const std::vector<std::int16_t> played = Talk(4s);
    // The calling tone sounds half a second in every three and a half.
    EXPECT_GT(Amplitude(played, 1100), 0.005) << "the modem's calling tone did not play here";
    EXPECT_LT(Amplitude(played, 700), 0.001);
    const auto hangup = engine_.WaitFor("CallHangup", 10s);
    ASSERT_TRUE(hangup) << modem_.Answers();
    EXPECT_EQ(hangup->numbers.at(0), call);
    EXPECT_EQ(hangup->numbers.at(1), IaxCallManager::kNormalClearing);
    EXPECT_TRUE(modem_.Running()) << "see " << modem_.LogPath();
    engine_.Idle(300ms);
    CheckWire(100);
}

}  // namespace
