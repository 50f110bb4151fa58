// The library's lifecycle and its answers while stopped and while running
// without the layers that later plug in (the sound layer is there).

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "jack_dummy_server.h"
#include "ringova_engine.h"

namespace {

struct Answer {
    const char* name;
    std::function<double()> call;
    double expected;
};

int32_t gCallId = 0;
RingovaAudioDeviceInfo gDuplexDevice{1, "duplex", 0, 2, 2, 0, 0, 0, 0, 8000};

// Exports whose answer does not change between stopped and running while
// no signalling or conference layer is plugged in and no STUN server exists.
std::vector<Answer> layerlessAnswers() {
    return {
        {"RemoveUser", [] { return RemoveUser(0); }, -2},
        {"RegisterUser", [] { return RegisterUser(0); }, -2},
        {"UnregisterUser", [] { return UnregisterUser(0); }, -2},
        {"SetUserSipRegistrar", [] { return SetUserSipRegistrar(0, "r"); }, -2},
        {"AddUserCodec", [] { return AddUserCodec(0, 0); }, -2},
        {"ClearUserCodecList", [] { return ClearUserCodecList(0); }, -2},
        {"SetUserECState", [] { return SetUserECState(0, 1); }, -2},
        {"CallCreate", [] { return CallCreate(0, "100", &gCallId); }, -2},
        {"CallRinging", [] { return CallRinging(0); }, -2},
        {"CallAccept", [] { return CallAccept(0); }, -2},
        {"CallReject", [] { return CallReject(0); }, -2},
        {"CallHold", [] { return CallHold(0); }, -2},
        {"CallUnhold", [] { return CallUnhold(0); }, -2},
        {"CallHangup", [] { return CallHangup(0); }, -2},
        {"CallSendDtmf", [] { return CallSendDtmf(0, 1); }, -2},
        {"UnatendedCallTransfer", [] { return UnatendedCallTransfer(0, "200"); }, -2},
        {"AttendedCallTransfer", [] { return AttendedCallTransfer(0, 1); }, -2},
        {"CallOpenFile", [] { return CallOpenFile(0, "x.wav", 2); }, -2},
        {"CallStartRecordInFile", [] { return CallStartRecordInFile(0); }, -2},
        {"CallStopRecordInFile", [] { return CallStopRecordInFile(0); }, -2},
        {"CallCloseFile", [] { return CallCloseFile(0); }, -2},
        {"SetCallECState", [] { return SetCallECState(0, 1); }, -2},
        {"ClearCodecList", [] { return ClearCodecList(); }, -2},
        {"GetSipPort", [] { return GetSipPort(); }, 0},
        {"RemoveStunServer", [] { return RemoveStunServer(0); }, -2},
        {"AssignStunServer", [] { return AssignStunServer(0, 0); }, -2},
        {"SetDefaultStunServer", [] { return SetDefaultStunServer(0); }, -2},
        {"SetStunServer", [] { return SetStunServer(0, "h"); }, -2},
        {"SetStunPort", [] { return SetStunPort(0, 3478); }, -2},
        {"SetStunRefreshPeriod", [] { return SetStunRefreshPeriod(0, 60); }, -2},
        {"StartStunResolve", [] { return StartStunResolve(0); }, -2},
        {"StopStunResolve", [] { return StopStunResolve(0); }, -2},
        {"GetStunServer", [] { return GetStunServer(0) == nullptr ? 0 : 1; }, 0},
        {"GetStunPort", [] { return GetStunPort(0); }, 0},
        {"GetStunResolvedAddress", [] { return GetStunResolvedAddress(0); }, -1},
        {"GetStunResolvedPort", [] { return GetStunResolvedPort(0); }, 0},
        {"GetStunNetworkType", [] { return GetStunNetworkType(0); }, 255},
        {"IsStunEnabled", [] { return IsStunEnabled(0); }, -1},
        {"IsStunResolved", [] { return IsStunResolved(0); }, -1},
        {"PrepareStunPort", [] { return PrepareStunPort(0, nullptr); }, -2},
        {"SetSTUNServer", [] { return SetSTUNServer("h"); }, -2},
        {"StartUsingSTUN", [] { return StartUsingSTUN(); }, -2},
        {"StopUsingSTUN", [] { return StopUsingSTUN(); }, -2},
        {"CreateConference", [] { return CreateConference(); }, -1},
        {"DestroyConference", [] { return DestroyConference(0); }, -2},
        {"StartConference", [] { return StartConference(0); }, -2},
        {"StopConference", [] { return StopConference(0); }, -2},
        {"HoldConference", [] { return HoldConference(0); }, -2},
        {"UnholdConference", [] { return UnholdConference(0); }, -2},
        {"JoinCallToConference", [] { return JoinCallToConference(0, 0); }, -2},
        {"LeaveCallFromConference", [] { return LeaveCallFromConference(0, 0); }, -2},
        {"MuteConferenceParticipant", [] { return MuteConferenceParticipant(0, 0); }, -2},
        {"UnmuteConferenceParticipant", [] { return UnmuteConferenceParticipant(0, 0); }, -2},
        {"ChangeConferenceOutputDevice", [] { return ChangeConferenceOutputDevice(0, 0); }, -2},
        {"ChangeConferenceInputDevice", [] { return ChangeConferenceInputDevice(0, 0); }, -2},
        {"IsCallInConference", [] { return IsCallInConference(0, 0); }, -1},
        {"GetNumberOfCallsInConference", [] { return GetNumberOfCallsInConference(0); }, -2},
    };
}

// The sound exports' answers while the engine is stopped.
std::vector<Answer> stoppedAudioAnswers() {
    return {
        {"GetNumberOfAudioDevices", [] { return GetNumberOfAudioDevices(); }, 255},
        {"GetDefaultInputDevice", [] { return GetDefaultInputDevice(); }, 255},
        {"GetDefaultOutputDevice", [] { return GetDefaultOutputDevice(); }, 255},
        {"GetAudioDeviceInfo", [] { return GetAudioDeviceInfo(0) == nullptr ? 0 : 1; }, 0},
        {"SetCurrentInputDevice", [] { return SetCurrentInputDevice(0); }, -2},
        {"SetCurrentOutputDevice", [] { return SetCurrentOutputDevice(0); }, -2},
        {"SetCurrentRingDevice", [] { return SetCurrentRingDevice(0); }, -2},
        {"GetCurrentInputDevice", [] { return GetCurrentInputDevice(); }, 255},
        {"GetCurrentOutputDevice", [] { return GetCurrentOutputDevice(); }, 255},
        {"GetCurrentRingDevice", [] { return GetCurrentRingDevice(); }, 255},
        {"SetAudioInputLevel", [] { return SetAudioInputLevel(0.5); }, -2},
        {"SetAudioOutputLevel", [] { return SetAudioOutputLevel(0.5); }, -2},
        {"GetAudioInputLevel", [] { return GetAudioInputLevel(); }, -1.0},
        {"GetAudioOutputLevel", [] { return GetAudioOutputLevel(); }, -1.0},
        {"SetAudioDeltaLevel", [] { return SetAudioDeltaLevel(0.1); }, -2},
        {"GetAudioDeltaLevel", [] { return GetAudioDeltaLevel(); }, -1.0},
        {"SetMicBoost", [] { return SetMicBoost(1); }, -2},
        {"GetMicBoost", [] { return GetMicBoost(); }, -1},
        {"CVL_MuteInput", [] { return CVL_MuteInput(0, 1); }, -2},
        {"CVL_MuteOutput", [] { return CVL_MuteOutput(0, 1); }, -2},
        {"UseAudioCompensator", [] { return UseAudioCompensator(1); }, -2},
        {"AddSound", [] { return AddSound("ab", 2, 2, 8000, 0, 0); }, -1},
        {"StartSound", [] { return StartSound(0, 0); }, -2},
        {"StopSound", [] { return StopSound(0, 0); }, -2},
        {"RemoveSound", [] { return RemoveSound(0); }, -2},
    };
}

// The engine starts only with a sound device: a JACK dummy server is one.
class LifecycleExports : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start("rgl" + std::to_string(getpid()), 8000, 128));
    }
    void TearDown() override {
        DestroyCallManager();
        server_.Stop();
    }
    RingovaTest::JackDummyServer server_;
    static int32_t start() {
        return RingovaTest::WithoutLeakChecks(
            [] { return InitCallManager(GetCurrentApplicationHandler(), 5060, 4569); });
    }
};

TEST_F(LifecycleExports, VersionTextsAreFixed) {
    EXPECT_STREQ(GetLibraryVersion(), "226");
    EXPECT_STREQ(GetLibraryDate(), "Library last commit date : 2007/03/29 19:17:47");
}

TEST_F(LifecycleExports, StoppedEngineAnswersNeutralValues) {
    for (const Answer& answer : layerlessAnswers()) {
        EXPECT_EQ(answer.call(), answer.expected) << answer.name;
    }
    for (const Answer& answer : stoppedAudioAnswers()) {
        EXPECT_EQ(answer.call(), answer.expected) << answer.name;
    }
    EXPECT_EQ(AddStunServer(&gCallId), -2);
    const char* texts[] = {"u", "p", "h", "c", "n"};
    EXPECT_EQ(AddUser(0, texts[0], texts[1], texts[2], texts[3], texts[4], nullptr), -1);
    EXPECT_EQ(SetRTPAudioPort(8000), -2);
    EXPECT_EQ(SetRTPSessionName("s"), -2);
    EXPECT_EQ(SetRTPOriginAddress(0x7F000001), -2);
    EXPECT_EQ(UseEchoCancellation(1), -2);
    EXPECT_EQ(GetAudioDeviceType(&gDuplexDevice), 255);
    PollEvents();
}

TEST_F(LifecycleExports, StartAndStopMoveBetweenTheTwoStates) {
    EXPECT_EQ(DestroyCallManager(), -2);
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(start(), -2) << "a second start changes nothing";
    EXPECT_EQ(SetRTPAudioPort(8000), 0);
    EXPECT_EQ(DestroyCallManager(), 0);
    EXPECT_EQ(DestroyCallManager(), -2);
    EXPECT_EQ(SetRTPAudioPort(8000), -2);
    ASSERT_EQ(start(), 0) << "the engine restarts after a stop";
}

TEST_F(LifecycleExports, StartRefusesForeignHandlersAndPorts) {
    int notAHandler = 0;
    EXPECT_EQ(InitCallManager(reinterpret_cast<RingovaEventHandler*>(&notAHandler), 5060, 4569),
              -1);
    EXPECT_EQ(InitCallManager(nullptr, 5060, 4569), -1);
    EXPECT_EQ(InitCallManager(GetCurrentApplicationHandler(), 70000, 4569), -1);
    EXPECT_EQ(InitCallManager(GetCurrentApplicationHandler(), 5060, -1), -1);
    EXPECT_EQ(DestroyCallManager(), -2) << "refused starts leave the engine stopped";
}

TEST_F(LifecycleExports, RunningEngineWithoutLayersAnswersAsForUnknownIds) {
    ASSERT_EQ(start(), 0);
    for (const Answer& answer : layerlessAnswers()) {
        // The SIP layer is built in: its port is the one really bound.
        if (std::string_view(answer.name) == "GetSipPort") {
            EXPECT_GE(answer.call(), 5060);
            continue;
        }
        // So are conferences (their own tests cover every answer).
        if (std::string_view(answer.name).find("Conference") != std::string_view::npos) {
            continue;
        }
        EXPECT_EQ(answer.call(), answer.expected) << answer.name;
    }
    const int32_t conference = CreateConference();
    EXPECT_GE(conference, 0);
    EXPECT_EQ(IsCallInConference(conference, 123456), 0);
    EXPECT_EQ(DestroyConference(conference), 0);
    EXPECT_EQ(StartConference(conference), -2) << "an unknown id";
    // Left running: shutting the engine down stops it.
    EXPECT_EQ(StartConference(CreateConference()), 0);
    EXPECT_GE(AddUser(0, "u", "p", "h", "c", "n", nullptr), 0) << "the SIP manager holds it";
    EXPECT_EQ(AddUser(2, "u", "p", "h", "c", "n", "1"), -1);
    EXPECT_EQ(CallCreate(0, "100", nullptr), -1);
    EXPECT_EQ(SetRTPSessionName(nullptr), -2);
    for (auto* setter : {SetRTPSessionName, SetRTPUsername, SetRTPUrl, SetRTPEmail}) {
        EXPECT_EQ(setter("text"), 0);
    }
    EXPECT_EQ(SetRTPOriginAddress(0x7F000001), 0);
    EXPECT_EQ(SetRTPConnectionAddress(0x7F000001), 0);
    EXPECT_EQ(UseEchoCancellation(1), 0);
    EXPECT_EQ(GetAudioDeviceType(&gDuplexDevice), 2);
    AddCodec(0);
    PollEvents();
}

TEST_F(LifecycleExports, ArgumentsOutsideTheirRangeAnswerMinusOne) {
    ASSERT_EQ(start(), 0);
    const int32_t user = AddUser(0, "u", "p", "h", "c", "n", nullptr);
    ASSERT_GE(user, 0);
    int32_t call = -1;
    struct Case {
        const char* name;
        int32_t (*call)(int32_t user, int32_t* call);
        int32_t expected;
    };
    const Case cases[] = {
        {"SetRTPAudioPort(-1)", [](int32_t, int32_t*) { return SetRTPAudioPort(-1); }, -1},
        {"SetRTPAudioPort(70000)", [](int32_t, int32_t*) { return SetRTPAudioPort(70000); }, -1},
        {"SetRTPAudioPort(65535)", [](int32_t, int32_t*) { return SetRTPAudioPort(65535); }, 0},
        {"SetRTPAudioPort(8000)", [](int32_t, int32_t*) { return SetRTPAudioPort(8000); }, 0},
        {"AddUserCodec(-1)", [](int32_t u, int32_t*) { return AddUserCodec(u, -1); }, -1},
        {"AddUserCodec(31)", [](int32_t u, int32_t*) { return AddUserCodec(u, 31); }, -1},
        {"AddUserCodec(255)", [](int32_t u, int32_t*) { return AddUserCodec(u, 255); }, -1},
        {"AddUserCodec(30)", [](int32_t u, int32_t*) { return AddUserCodec(u, 30); }, 0},
        {"CallCreate(\"\")", [](int32_t u, int32_t* c) { return CallCreate(u, "", c); }, -1},
        {"CallCreate(null)", [](int32_t u, int32_t* c) { return CallCreate(u, nullptr, c); }, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(user, &call), c.expected) << c.name;
    EXPECT_EQ(call, -1) << "no call was made";
}

TEST_F(LifecycleExports, DeviceTypeFollowsTheChannelCounts) {
    ASSERT_EQ(start(), 0);
    struct Case {
        int32_t inputs;
        int32_t outputs;
        int32_t type;
    };
    for (const Case& c : {Case{2, 2, 2}, Case{1, 0, 0}, Case{0, 2, 1}, Case{0, 0, 255}}) {
        RingovaAudioDeviceInfo info{};
        info.maxInputChannels = c.inputs;
        info.maxOutputChannels = c.outputs;
        EXPECT_EQ(GetAudioDeviceType(&info), c.type) << c.inputs << "/" << c.outputs;
    }
    EXPECT_EQ(GetAudioDeviceType(nullptr), 255);
}

}  // namespace
