// The call state machine: every (state, operation) pair, then the media and
// conference rules around the transitions.

#include "call.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "media/file_media_stream_source.h"
#include "wave_file.h"

namespace {

struct Operation {
    const char* name;
    std::function<Result(Call&)> apply;
    // One character per state 0..11: '.' refused (NotAvailable, unchanged), a hex digit
    // the new state with answer Ok, 'E' Ended with answer NotAvailable.
    const char* outcomes;
};

const std::vector<Operation>& operations() {
    // clang-format off
  //                                                         0123456789ab  (from state)
  static const std::vector<Operation> table = {
      {"Offer", [](Call& c) { return c.Offer("alice"); },   "1..........."},
      {"Dial", [](Call& c) { return c.Dial("100"); },       "2..........."},
      {"Ringing", [](Call& c) { return c.Ringing(); },      ".3.........."},
      {"RemoteRinging", [](Call& c) { return c.RemoteRinging(); }, "..4........."},
      {"Reject", [](Call& c) { return c.Reject(); },        ".5.5........"},
      {"Refused", [](Call& c) { return c.Refused(); },      "6.6.6..6...."},
      {"EarlyMedia", [](Call& c) { return c.EarlyMedia(); }, "777777777777"},
      {"Accept", [](Call& c) { return c.Accept(); },        "88.8........"},
      {"Answered", [](Call& c) { return c.Answered(); },    "8.8.8..8...."},
      {"Hold", [](Call& c) { return c.Hold(); },            "........9..."},
      {"Unhold", [](Call& c) { return c.Unhold(); },        ".........88."},
      {"Transfer", [](Call& c) { return c.Transfer("200"); }, "........a..."},
      {"TransferHold", [](Call& c) { return c.TransferHold(); }, "aaaaaaaaaaaa"},
      {"Hangup", [](Call& c) { return c.Hangup(); },        "EbbbbEEbbbbE"},
  };
    // clang-format on
    return table;
}

TEST(CallStateMachine, EveryStateAndOperation) {
    for (const Operation& operation : operations()) {
        for (int from = 0; from < 12; ++from) {
            Call call(1, 2, nullptr);
            call.setState(static_cast<CallState>(from));
            const char outcome = operation.outcomes[from];
            const Result answer = operation.apply(call);
            const std::string where = std::string(operation.name) + " from " + std::to_string(from);
            if (outcome == '.') {
                EXPECT_EQ(answer, Result::NotAvailable) << where;
                EXPECT_EQ(static_cast<int>(call.state()), from) << where;
                EXPECT_EQ(call.previousState(), CallState::Idle) << where << " left no trace";
            } else if (outcome == 'E') {
                EXPECT_EQ(answer, Result::NotAvailable) << where;
                EXPECT_EQ(call.state(), CallState::Ended) << where;
            } else {
                EXPECT_EQ(answer, Result::Ok) << where;
                EXPECT_EQ(static_cast<int>(call.state()),
                          std::stoi(std::string(1, outcome), nullptr, 16))
                    << where;
            }
        }
    }
}

TEST(CallStateMachine, TransitionsRememberTheStateTheyLeave) {
    Call call(1, 2, nullptr);
    ASSERT_EQ(call.Dial("100"), Result::Ok);
    EXPECT_EQ(call.remoteParty(), "100");
    ASSERT_EQ(call.RemoteRinging(), Result::Ok);
    EXPECT_EQ(call.previousState(), CallState::Dialling);
    ASSERT_EQ(call.Answered(), Result::Ok);
    ASSERT_EQ(call.Hold(), Result::Ok);
    EXPECT_EQ(call.previousState(), CallState::Connected);
}

TEST(CallStateMachine, EarlyMediaStandsInForRemoteRinging) {
    struct Case {
        CallState from;
        CallState previous;
    };
    for (const Case& c :
         {Case{CallState::Idle, CallState::Idle}, Case{CallState::Dialling, CallState::Dialling},
          Case{CallState::RemoteRinging, CallState::RemoteRinging},
          Case{CallState::Connected, CallState::RemoteRinging},
          Case{CallState::Offered, CallState::RemoteRinging}}) {
        Call call(1, 2, nullptr);
        call.setState(c.from);
        ASSERT_EQ(call.EarlyMedia(), Result::Ok);
        EXPECT_EQ(call.previousState(), c.previous) << static_cast<int>(c.from);
    }
}

TEST(CallStateMachine, NullRemoteOrTargetIsRefused) {
    Call call(1, 2, nullptr);
    EXPECT_EQ(call.Offer(nullptr), Result::NotAvailable);
    EXPECT_EQ(call.Dial(nullptr), Result::NotAvailable);
    call.setState(CallState::Connected);
    EXPECT_EQ(call.Transfer(nullptr), Result::NotAvailable);
    EXPECT_EQ(call.state(), CallState::Connected);
}

// A media stream that remembers what the call did with it.
struct StreamLog {
    std::vector<int32_t> opened;
    CrvMedia::FileMediaStreamSource* recorder = nullptr;
    int32_t recordMode = -1;
    int closed = 0;
    bool send = false;
    bool receive = false;
    bool conferenced = false;
    // The stream went back to the device with a direction on.
    bool reachedDevice = false;
};

class LoggedStream final : public CallMediaStream {
  public:
    LoggedStream(StreamLog& log, int32_t codec) : log_(log), codec_(codec) {
        log_.opened.push_back(codec);
    }
    ~LoggedStream() override { ++log_.closed; }
    int32_t codec() const override { return codec_; }
    void setDirections(bool send, bool receive) override {
        log_.send = send;
        log_.receive = receive;
    }
    void startRecording(CrvMedia::FileMediaStreamSource* recorder, int32_t mode) override {
        log_.recorder = recorder;
        log_.recordMode = mode;
    }
    void stopRecording() override {
        log_.recorder = nullptr;
        log_.recordMode = 3;
    }
    // Each stream stands for its source by its own address.
    CrvMedia::MediaStreamSource* source() override {
        return reinterpret_cast<CrvMedia::MediaStreamSource*>(this);
    }
    void setConferenced(bool conferenced) override {
        log_.conferenced = conferenced;
        log_.reachedDevice |= !conferenced && (log_.send || log_.receive);
    }

  private:
    StreamLog& log_;
    int32_t codec_;
};

class MediaCall final : public Call {
  public:
    explicit MediaCall(StreamLog& log) : Call(1, 2, nullptr), log_(log) {}
    void reopen() { reopenMediaStream(); }

  protected:
    std::unique_ptr<CallMediaStream> openMediaStream(int32_t codec) override {
        return std::make_unique<LoggedStream>(log_, codec);
    }

  private:
    StreamLog& log_;
};

TEST(CallMedia, AnswerWithAnotherCodecReplacesTheEarlyStream) {
    StreamLog log;
    MediaCall call(log);
    call.Dial("100");
    call.setCodec(3);
    ASSERT_EQ(call.EarlyMedia(), Result::Ok);
    EXPECT_TRUE(log.receive);
    EXPECT_FALSE(log.send) << "early media only listens";
    call.setCodec(8);
    ASSERT_EQ(call.Answered(), Result::Ok);
    EXPECT_EQ(log.opened, (std::vector<int32_t>{3, 8}));
    EXPECT_EQ(log.closed, 1);
    EXPECT_EQ(call.mediaStream()->codec(), 8);
    EXPECT_TRUE(log.send && log.receive);
}

TEST(CallMedia, AnswerWithTheSameCodecKeepsTheStream) {
    StreamLog log;
    MediaCall call(log);
    call.setCodec(0);
    call.setState(CallState::RemoteRinging);
    call.EarlyMedia();
    call.Answered();
    EXPECT_EQ(log.opened.size(), 1U);
    EXPECT_EQ(log.closed, 0);
}

TEST(CallMedia, HoldAndHangupSwitchDirectionsOff) {
    StreamLog log;
    MediaCall call(log);
    call.setCodec(0);
    call.Offer("alice");
    call.Accept();
    ASSERT_TRUE(call.sendEnabled() && call.receiveEnabled());
    call.Hold();
    EXPECT_FALSE(log.send || log.receive);
    call.Unhold();
    EXPECT_TRUE(log.send && log.receive);
    EXPECT_EQ(call.Hangup(), Result::Ok);
    EXPECT_FALSE(call.sendEnabled() || call.receiveEnabled());
    call.ReleaseMedia();
    EXPECT_EQ(call.mediaStream(), nullptr);
    EXPECT_EQ(log.closed, 1);
}

// A conference that notes what its calls tell it.
class NotedConference final : public CallConference {
  public:
    void callSourceChanged(int32_t callId, CrvMedia::MediaStreamSource* source) override {
        EXPECT_EQ(callId, 1);
        sources.push_back(source);
    }
    void callLeft(int32_t callId) override { left.push_back(callId); }

    std::vector<CrvMedia::MediaStreamSource*> sources;
    std::vector<int32_t> left;
};

TEST(CallConference, ConferenceCallsKeepTheirMediaAndRefuseAnswers) {
    StreamLog log;
    MediaCall call(log);
    call.setCodec(0);
    call.Offer("alice");
    call.Accept();
    NotedConference conference;
    EXPECT_EQ(call.JoinConference(7, nullptr), Result::NotAvailable);
    ASSERT_EQ(call.JoinConference(7, &conference), Result::Ok);
    EXPECT_EQ(call.JoinConference(8, &conference), Result::NotAvailable) << "already in one";
    EXPECT_EQ(call.conferenceId(), 7);
    EXPECT_TRUE(log.conferenced) << "the call's audio left the device";
    ASSERT_EQ(conference.sources.size(), 1U);
    EXPECT_EQ(conference.sources[0], call.mediaStream()->source());

    EXPECT_EQ(call.Hold(), Result::Ok);
    EXPECT_TRUE(log.send && log.receive) << "the mixer keeps a held conference call flowing";
    for (auto refused : {&Call::EarlyMedia, &Call::Accept, &Call::Answered, &Call::Refused}) {
        EXPECT_EQ((call.*refused)(), Result::NotAvailable);
    }
    EXPECT_EQ(call.Hangup(), Result::Ok);
    EXPECT_FALSE(call.inConference()) << "hang-up leaves the conference first";
    EXPECT_EQ(conference.left, (std::vector<int32_t>{1}));
    EXPECT_FALSE(log.reachedDevice) << "a call hanging up is not played on the way out";
    EXPECT_EQ(call.LeaveConference(), Result::NotAvailable);
    EXPECT_EQ(conference.left.size(), 1U);
}

// What the call's audio does once it leaves depends on the state it is in.
TEST(CallConference, LeavingGivesTheDeviceTheAudioOfTheCallsState) {
    const struct {
        const char* name;
        Result (Call::*reach)();
        bool send;
        bool receive;
    } cases[] = {
        {"connected", &Call::Answered, true, true},
        {"on hold", &Call::Hold, false, false},
        {"early media", &Call::EarlyMedia, false, true},
    };
    for (const auto& c : cases) {
        StreamLog log;
        MediaCall call(log);
        call.setCodec(0);
        call.Dial("100");
        if (c.reach == &Call::Hold) call.Answered();
        ASSERT_EQ((call.*c.reach)(), Result::Ok) << c.name;
        NotedConference conference;
        ASSERT_EQ(call.JoinConference(7, &conference), Result::Ok);
        EXPECT_TRUE(log.receive) << c.name << ": the conference hears every member";
        EXPECT_EQ(log.send, c.reach != &Call::EarlyMedia) << c.name;
        ASSERT_EQ(call.LeaveConference(), Result::Ok);
        EXPECT_FALSE(log.conferenced);
        EXPECT_EQ(log.send, c.send) << c.name;
        EXPECT_EQ(log.receive, c.receive) << c.name;
        EXPECT_EQ(conference.left, (std::vector<int32_t>{1}));
    }
}

// A stream replaced while in a conference (the peer changed codec) is taken
// out of the mix before it goes, and the new one is put in.
TEST(CallConference, AReplacedStreamIsSwappedInTheMix) {
    StreamLog log;
    MediaCall call(log);
    call.setCodec(0);
    call.Dial("100");
    call.Answered();
    NotedConference conference;
    ASSERT_EQ(call.JoinConference(7, &conference), Result::Ok);
    call.setCodec(8);
    call.reopen();
    ASSERT_EQ(conference.sources.size(), 3U);
    EXPECT_EQ(conference.sources[1], nullptr) << "out of the mix before the old stream closed";
    EXPECT_EQ(conference.sources[2], call.mediaStream()->source());
    EXPECT_TRUE(log.conferenced);
    EXPECT_TRUE(log.send && log.receive);
    call.ReleaseMedia();
    EXPECT_EQ(conference.sources.back(), nullptr);
}

class CallRecording : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove(path_); }

    StreamLog log_;
    MediaCall call_{log_};
    std::string path_ = (std::filesystem::temp_directory_path() /
                         ("ringova-call-" + std::to_string(getpid()) + ".wav"))
                            .string();
};

TEST_F(CallRecording, OpenFileNeedsACodecANameAndNoRecorderYet) {
    EXPECT_EQ(call_.OpenFile(path_.c_str(), 1), Result::NotAvailable) << "no codec chosen yet";
    EXPECT_EQ(call_.recorder(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path_));
    call_.setCodec(0);
    EXPECT_EQ(call_.OpenFile(nullptr, 1), Result::NotAvailable);
    ASSERT_EQ(call_.OpenFile(path_.c_str(), 1), Result::Ok);
    EXPECT_EQ(call_.recordFileName(), path_);
    EXPECT_EQ(call_.OpenFile(path_.c_str(), 1), Result::NotAvailable)
        << "one recorder until CloseFile";
    EXPECT_EQ(call_.CloseFile(), Result::Ok);
    EXPECT_EQ(call_.recorder(), nullptr);
    EXPECT_EQ(call_.CloseFile(), Result::NotAvailable);
    EXPECT_EQ(call_.OpenFile(path_.c_str(), 1), Result::Ok)
        << "a closed file makes room for another";
}

TEST_F(CallRecording, StartAndStopReachTheMediaStreamAndANewStreamRecordsToo) {
    EXPECT_EQ(call_.StartRecord(), Result::NotAvailable) << "no recorder";
    call_.setCodec(0);
    ASSERT_EQ(call_.OpenFile(path_.c_str(), 2), Result::Ok);
    EXPECT_EQ(call_.StopRecord(), Result::NotAvailable) << "not recording";
    ASSERT_EQ(call_.StartRecord(), Result::Ok) << "before the call has media";
    EXPECT_EQ(call_.StartRecord(), Result::NotAvailable);
    EXPECT_TRUE(call_.recorder()->IsStarted());

    call_.Dial("100");
    call_.Answered();
    EXPECT_EQ(log_.recorder, call_.recorder()) << "media that starts later records";
    EXPECT_EQ(log_.recordMode, 2);
    ASSERT_EQ(call_.StopRecord(), Result::Ok);
    EXPECT_EQ(log_.recorder, nullptr);
    EXPECT_FALSE(call_.recorder()->IsStarted());
    ASSERT_EQ(call_.StartRecord(), Result::Ok) << "again, into the same file";
    EXPECT_EQ(log_.recorder, call_.recorder());
}

TEST_F(CallRecording, CloseFileWhileRecordingStopsFirstAndLeavesAValidFile) {
    call_.setCodec(0);
    call_.Dial("100");
    call_.Answered();
    ASSERT_EQ(call_.OpenFile(path_.c_str(), 1), Result::Ok);
    ASSERT_EQ(call_.StartRecord(), Result::Ok);
    const std::vector<int16_t> frame(160, 777);
    ASSERT_EQ(log_.recorder->Push(reinterpret_cast<const uint8_t*>(frame.data()), 320), Result::Ok);
    EXPECT_EQ(call_.CloseFile(), Result::Ok);
    EXPECT_EQ(log_.recorder, nullptr) << "the stream let go before the file closed";
    EXPECT_FALSE(call_.recording());
    const RingovaTest::WaveFile file = RingovaTest::WaveFile::Load(path_);
    EXPECT_TRUE(file.ValidPcmHeader());
    EXPECT_EQ(file.Samples(), frame);
}

TEST_F(CallRecording, AFileThatCannotBeCreatedKeepsTheRecorderUntilCloseFile) {
    call_.setCodec(0);
    const std::string missing = path_ + ".d/call.wav";
    EXPECT_EQ(call_.OpenFile(missing.c_str(), 1), Result::NotAvailable);
    ASSERT_NE(call_.recorder(), nullptr);
    EXPECT_EQ(call_.OpenFile(path_.c_str(), 1), Result::NotAvailable);
    EXPECT_EQ(call_.StartRecord(), Result::Ok);
    const int16_t sample = 1;
    EXPECT_EQ(call_.recorder()->Push(reinterpret_cast<const uint8_t*>(&sample), 2),
              Result::NotAvailable);
    EXPECT_EQ(call_.CloseFile(), Result::NotAvailable);
    EXPECT_EQ(call_.recorder(), nullptr);
}

}  // namespace
