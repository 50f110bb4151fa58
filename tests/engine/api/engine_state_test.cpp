// Start-up, shut-down, routing and polling of the engine state with in-test
// parts standing in for the managers, the audio layer and the driver.

#include "engine_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "call.h"
#include "object_id_counter.h"
#include "registry.h"
#include "ringing_recorder.h"
#include "user.h"

namespace {

using Journal = std::vector<std::string>;

// A signalling manager of one technology over the real registries and
// state machine, as SipCallManager and IaxCallManager are built.
template <typename Interface>
class TestManager : public Interface {
  public:
    TestManager(std::string name, Journal& journal, ApplEventHandler& handler)
        : name_(std::move(name)),
          journal_(journal),
          queue_(std::make_shared<ApplEventQueue>(handler)) {
        journal_.push_back(name_ + " made");
    }
    ~TestManager() override { journal_.push_back(name_ + " destroyed"); }

    std::shared_ptr<ApplEventQueue> eventQueue() override { return queue_; }

    std::optional<int32_t> addUser(const UserParameters& parameters) override {
        User user(NextObjectId().take());
        user.setUserName(parameters.userName);
        user.setCallerId(parameters.number.empty() ? parameters.callerId : parameters.number);
        const int32_t id = user.id();
        users_.insert(id, user);
        return id;
    }
    Result removeUser(int32_t userId) override {
        return users_.extract(userId) ? Result::Ok : Result::NotAvailable;
    }
    Result registerUser(int32_t userId) override {
        return users_.with(userId, [](User& user) { return user.Register(); });
    }
    Result unregisterUser(int32_t userId) override {
        return users_.with(userId, [](User& user) { return user.Unregister(); });
    }
    Result addUserCodec(int32_t userId, int32_t codec) override {
        return users_.with(userId, [codec](User& user) {
            user.addCodec(codec);
            return Result::Ok;
        });
    }
    Result clearUserCodecList(int32_t userId) override {
        return users_.with(userId, [](User& user) {
            user.clearCodecs();
            return Result::Ok;
        });
    }
    Result setUserEchoCancellation(int32_t userId, bool enabled) override {
        return users_.with(userId, [enabled](User& user) {
            user.setEchoCancellation(enabled ? 1 : 0);
            return Result::Ok;
        });
    }
    Result callCreate(int32_t userId, const char* destination, int32_t* callId) override {
        if (!users_.contains(userId)) {
            return Result::NotAvailable;
        }
        auto call = std::make_unique<Call>(NextObjectId().take(), userId, nullptr);
        call->Dial(destination);
        *callId = call->callId();
        calls_.insert(*callId, std::move(call));
        return Result::Ok;
    }
    Result callRinging(int32_t id) override { return onCall(id, &Call::Ringing); }
    Result callAccept(int32_t id) override { return onCall(id, &Call::Accept); }
    Result callReject(int32_t id) override { return onCall(id, &Call::Reject); }
    Result callHold(int32_t id) override { return onCall(id, &Call::Hold); }
    Result callUnhold(int32_t id) override { return onCall(id, &Call::Unhold); }
    Result callHangup(int32_t id) override { return onCall(id, &Call::Hangup); }
    Result callSendDtmf(int32_t id, int32_t) override {
        return calls_.contains(id) ? Result::Ok : Result::NotAvailable;
    }
    Result unattendedTransfer(int32_t id, const char* target) override {
        return calls_.with(id, [target](Call& call) { return call.Transfer(target); });
    }
    Result attendedTransfer(int32_t id, int32_t) override {
        return onCall(id, &Call::TransferHold);
    }
    Result callOpenFile(int32_t id, const char* name, int32_t mode) override {
        return calls_.with(id, [&](Call& call) { return call.OpenFile(name, mode); });
    }
    Result callStartRecord(int32_t id) override { return onCall(id, &Call::StartRecord); }
    Result callStopRecord(int32_t id) override { return onCall(id, &Call::StopRecord); }
    Result callCloseFile(int32_t id) override { return onCall(id, &Call::CloseFile); }
    Result withCall(int32_t id, const std::function<Result(Call&)>& op) override {
        return calls_.with(id, op);
    }
    void addCodec(int32_t codec) override { codecs.push_back(codec); }
    void clearCodecList() override { codecs.clear(); }

    std::vector<int32_t> codecs;
    // An answer other than "unknown id" that the manager gives for every
    // hang-up while set, as a stack error would.
    Result hangupError = Result::Ok;

  protected:
    std::string name_;
    Journal& journal_;

  private:
    Result onCall(int32_t id, Result (Call::*operation)()) {
        if (operation == &Call::Hangup && hangupError != Result::Ok && calls_.contains(id)) {
            return hangupError;
        }
        return calls_.with(id, [operation](Call& call) { return (call.*operation)(); });
    }

    std::shared_ptr<ApplEventQueue> queue_;
    Registry<User> users_;
    Registry<std::unique_ptr<Call>> calls_;
};

class TestSip final : public TestManager<SipManager> {
  public:
    TestSip(Journal& journal, ApplEventHandler& handler, uint16_t port)
        : TestManager("sip", journal, handler), port_(port) {}
    int32_t sipPort() const override { return port_; }
    void setRtpAudioPort(int32_t) override {}
    void setSdpText(SdpText, const std::string&) override {}
    void setSdpAddress(SdpAddress, uint32_t) override {}

  private:
    uint16_t port_;
};

class TestIax final : public TestManager<IaxManager> {
  public:
    TestIax(Journal& journal, ApplEventHandler& handler) : TestManager("iax", journal, handler) {}
    Result bindPort(uint16_t port) override {
        journal_.push_back("iax bound " + std::to_string(port));
        return Result::Ok;
    }
    void releaseAll() override { journal_.push_back("iax released all"); }
};

class TestAudio final : public AudioLayer {
  public:
    TestAudio(Journal& journal, Result startAnswer, Result openAnswer)
        : journal_(journal), startAnswer_(startAnswer), openAnswer_(openAnswer) {}
    Result start(int32_t rate) override {
        journal_.push_back("audio started at " + std::to_string(rate));
        return startAnswer_;
    }
    Result openStreams() override {
        journal_.push_back("audio streams opened");
        return openAnswer_;
    }
    int32_t defaultInputDevice() const override { return 1; }
    int32_t defaultOutputDevice() const override { return 2; }
    void stopStreams() override { journal_.push_back("audio streams stopped"); }
    void terminate() override { journal_.push_back("audio terminated"); }
    Result Attach(int32_t, CrvMedia::MediaStreamSource*) override { return Result::NotAvailable; }
    Result Detach(int32_t, int32_t) override { return Result::NotAvailable; }

  private:
    Journal& journal_;
    Result startAnswer_;
    Result openAnswer_;
    void setLevelQueue(std::shared_ptr<ApplEventQueue>) override {}
};

class TestDriver final : public AudioDriver {
  public:
    TestDriver(Journal& journal, ApplEventHandler& handler, int32_t in, int32_t out)
        : journal_(journal), queue_(std::make_shared<ApplEventQueue>(handler)) {
        journal_.push_back("driver made for " + std::to_string(in) + "/" + std::to_string(out));
    }
    ~TestDriver() override { journal_.push_back("driver destroyed"); }
    void start() override { journal_.push_back("driver started"); }
    void stop() override { journal_.push_back("driver stopped"); }
    std::shared_ptr<ApplEventQueue> eventQueue() override { return queue_; }

  private:
    Journal& journal_;
    std::shared_ptr<ApplEventQueue> queue_;
};

class TestConference final : public ConferenceService {
  public:
    TestConference(Journal& journal, bool overBoth) : journal_(journal) {
        journal_.push_back(std::string("conference made") + (overBoth ? " over sip and iax" : ""));
    }
    ~TestConference() override { journal_.push_back("conference destroyed"); }
    int32_t create() override { return -1; }
    Result destroy(int32_t) override { return Result::NotAvailable; }
    Result start(int32_t) override { return Result::NotAvailable; }
    Result stop(int32_t) override { return Result::NotAvailable; }
    Result hold(int32_t) override { return Result::NotAvailable; }
    Result unhold(int32_t) override { return Result::NotAvailable; }
    Result join(int32_t, int32_t) override { return Result::NotAvailable; }
    Result leave(int32_t, int32_t) override { return Result::NotAvailable; }
    Result setMuted(int32_t, int32_t, bool) override { return Result::NotAvailable; }
    std::optional<bool> isCallIn(int32_t, int32_t) override { return std::nullopt; }
    std::optional<int32_t> numberOfCalls(int32_t) override { return std::nullopt; }
    Result changeDevice(int32_t, bool, int32_t) override { return Result::NotAvailable; }

  private:
    Journal& journal_;
};

class TestFactory final : public EngineFactory {
  public:
    Journal journal;
    Result audioStartAnswer = Result::Ok;
    Result audioOpenAnswer = Result::Ok;
    bool sipFails = false;
    TestSip* sip = nullptr;
    TestIax* iax = nullptr;
    TestDriver* driver = nullptr;

    std::unique_ptr<AudioLayer> makeAudioLayer() override {
        return std::make_unique<TestAudio>(journal, audioStartAnswer, audioOpenAnswer);
    }
    std::unique_ptr<SipManager> makeSipManager(ApplEventHandler& handler, uint16_t port) override {
        if (sipFails) {
            throw std::runtime_error("SIP stack did not start");
        }
        auto made = std::make_unique<TestSip>(journal, handler, port);
        sip = made.get();
        return made;
    }
    std::unique_ptr<IaxManager> makeIaxManager(ApplEventHandler& handler) override {
        auto made = std::make_unique<TestIax>(journal, handler);
        iax = made.get();
        return made;
    }
    std::unique_ptr<ConferenceService> makeConferenceManager(
        SipManager* s, IaxManager* i, AudioLayer* audio,
        std::shared_ptr<ApplEventQueue> levels) override {
        EXPECT_NE(audio, nullptr);
        EXPECT_NE(levels, nullptr) << "the conferences report levels";
        return std::make_unique<TestConference>(journal, s != nullptr && i != nullptr);
    }
    std::unique_ptr<AudioDriver> makeAudioDriver(int32_t in, int32_t out,
                                                 ApplEventHandler& handler) override {
        auto made = std::make_unique<TestDriver>(journal, handler, in, out);
        driver = made.get();
        return made;
    }
};

class EngineStateTest : public ::testing::Test {
  protected:
    Result start() { return engine_.init(handler_, 5060, 4569); }

    TestFactory factory_;
    RingingRecorder handler_;
    EngineState engine_{factory_};
};

TEST_F(EngineStateTest, StartUpRunsEveryStepInOrder) {
    ASSERT_EQ(start(), Result::Ok);
    EXPECT_TRUE(engine_.initialised());
    EXPECT_EQ(factory_.journal,
              (Journal{"audio started at 8000", "audio streams opened", "sip made", "iax made",
                       "conference made over sip and iax", "iax bound 4569", "driver made for 1/2",
                       "driver started"}));
    EXPECT_EQ(engine_.currentInputDevice(), 1);
    EXPECT_EQ(engine_.currentOutputDevice(), 2);
    EXPECT_EQ(engine_.currentRingDevice(), 2);
    EXPECT_EQ(engine_.sipManager()->sipPort(), 5060);
    ASSERT_NE(engine_.levelQueue(), nullptr);
}

TEST_F(EngineStateTest, ShutDownRunsEveryStepInOrder) {
    ASSERT_EQ(start(), Result::Ok);
    factory_.journal.clear();
    EXPECT_EQ(engine_.destroy(), Result::Ok);
    EXPECT_EQ(factory_.journal,
              (Journal{"driver stopped", "driver destroyed", "conference destroyed",
                       "sip destroyed", "iax released all", "iax destroyed",
                       "audio streams stopped", "audio terminated"}));
    EXPECT_FALSE(engine_.initialised());
    EXPECT_EQ(engine_.sipManager(), nullptr);
    EXPECT_EQ(engine_.levelQueue(), nullptr);
    EXPECT_EQ(engine_.currentInputDevice(), 255);
    EXPECT_EQ(engine_.destroy(), Result::NotAvailable);
}

TEST_F(EngineStateTest, SecondStartChangesNothing) {
    ASSERT_EQ(start(), Result::Ok);
    const TestSip* first = factory_.sip;
    const auto journal = factory_.journal;
    EXPECT_EQ(start(), Result::NotAvailable);
    EXPECT_EQ(factory_.journal, journal);
    EXPECT_EQ(engine_.sipManager(), first);
}

TEST_F(EngineStateTest, AudioStartFailureMakesNothingElse) {
    factory_.audioStartAnswer = DeviceError(-10000);
    EXPECT_EQ(start(), DeviceError(-10000));
    EXPECT_FALSE(engine_.initialised());
    EXPECT_EQ(factory_.journal, Journal{"audio started at 8000"});
}

TEST_F(EngineStateTest, StreamFailureIsAnsweredAndUndone) {
    factory_.audioOpenAnswer = DeviceError(-9996);
    EXPECT_EQ(start(), DeviceError(-9996));
    EXPECT_FALSE(engine_.initialised());
    EXPECT_EQ(factory_.journal, (Journal{"audio started at 8000", "audio streams opened",
                                         "audio streams stopped", "audio terminated"}));
    factory_.audioOpenAnswer = Result::Ok;
    EXPECT_EQ(start(), Result::Ok) << "a later start succeeds";
}

TEST_F(EngineStateTest, FailingPartUndoesTheStartAndPropagates) {
    factory_.sipFails = true;
    EXPECT_THROW(start(), std::runtime_error);
    EXPECT_FALSE(engine_.initialised());
    EXPECT_EQ(factory_.journal.back(), "audio terminated");
}

TEST_F(EngineStateTest, UsersGoToTheTechnologyAskedFor) {
    EXPECT_EQ(engine_.addUser(0, "u", "p", "h", "c", "id", nullptr), std::nullopt) << "stopped";
    ASSERT_EQ(start(), Result::Ok);
    const int32_t sipUser = engine_.addUser(0, "u", "p", "h", "c", "id", nullptr).value();
    const int32_t iaxUser = engine_.addUser(1, "u", nullptr, "h", nullptr, nullptr, "42").value();
    ASSERT_GE(sipUser, 0);
    ASSERT_GE(iaxUser, 0);
    EXPECT_NE(sipUser, iaxUser);
    EXPECT_EQ(engine_.addUser(2, "u", "p", "h", "c", "id", nullptr), std::nullopt);
    EXPECT_EQ(engine_.addUser(-1, "u", "p", "h", "c", "id", nullptr), std::nullopt);
    for (int missing = 0; missing < 5; ++missing) {
        const char* texts[5] = {"u", "p", "h", "c", "id"};
        texts[missing] = nullptr;
        EXPECT_EQ(engine_.addUser(0, texts[0], texts[1], texts[2], texts[3], texts[4], "n"),
                  std::nullopt)
            << "SIP without text " << missing;
    }
}

TEST_F(EngineStateTest, OperationsReachTheManagerHoldingTheId) {
    ASSERT_EQ(start(), Result::Ok);
    const int32_t sipUser = engine_.addUser(0, "u", "p", "h", "c", "id", nullptr).value();
    const int32_t iaxUser = engine_.addUser(1, "u", "", "h", "", "", "42").value();
    const auto route = [&](auto operation) { return engine_.route(operation); };

    int32_t sipCall = -1;
    int32_t iaxCall = -1;
    ASSERT_EQ(route([&](CallManager& m) { return m.callCreate(sipUser, "100", &sipCall); }),
              Result::Ok);
    ASSERT_EQ(route([&](CallManager& m) { return m.callCreate(iaxUser, "200", &iaxCall); }),
              Result::Ok);
    EXPECT_EQ(route([&](CallManager& m) { return m.registerUser(iaxUser); }), Result::Ok);
    EXPECT_EQ(route([&](CallManager& m) { return m.callHold(iaxCall); }), Result::NotAvailable)
        << "Dialling cannot be held";
    EXPECT_EQ(route([&](CallManager& m) { return m.callHangup(iaxCall); }), Result::Ok);
    EXPECT_EQ(route([&](CallManager& m) { return m.callHangup(123456); }), Result::NotAvailable);
    EXPECT_EQ(route([&](CallManager& m) { return m.removeUser(iaxUser); }), Result::Ok);
    EXPECT_EQ(route([&](CallManager& m) { return m.removeUser(iaxUser); }), Result::NotAvailable);

    // A SIP error is the SIP manager's answer; IAX does not hold the call.
    factory_.sip->hangupError = Result::InvalidArgument;
    EXPECT_EQ(route([&](CallManager& m) { return m.callHangup(sipCall); }),
              Result::InvalidArgument);

    engine_.destroy();
    EXPECT_EQ(route([&](CallManager& m) { return m.callHangup(sipCall); }), Result::NotAvailable);
}

TEST_F(EngineStateTest, CodecListsChangeTogether) {
    ASSERT_EQ(start(), Result::Ok);
    engine_.addCodec(3);
    engine_.addCodec(0);
    EXPECT_EQ(factory_.sip->codecs, (std::vector<int32_t>{3, 0}));
    EXPECT_EQ(factory_.iax->codecs, (std::vector<int32_t>{3, 0}));
    EXPECT_EQ(engine_.clearCodecList(), Result::NotAvailable);
    EXPECT_TRUE(factory_.sip->codecs.empty());
    EXPECT_TRUE(factory_.iax->codecs.empty());
}

TEST_F(EngineStateTest, PollDrainsTheQueuesInTheirFixedOrder) {
    engine_.pollEvents();
    ASSERT_EQ(start(), Result::Ok);
    engine_.levelQueue()->post(ringing(4));
    factory_.driver->eventQueue()->post(ringing(3));
    factory_.iax->eventQueue()->post(ringing(2));
    factory_.sip->eventQueue()->post(ringing(1));
    factory_.sip->eventQueue()->post(ringing(11));
    engine_.pollEvents();
    EXPECT_EQ(handler_.rung, (std::vector<int32_t>{1, 11, 2, 3, 4}));
}

TEST_F(EngineStateTest, EventsForADrainedQueueWaitForTheNextPoll) {
    ASSERT_EQ(start(), Result::Ok);
    handler_.reaction = [&](int32_t id) {
        if (id == 2) {
            factory_.sip->eventQueue()->post(ringing(10));  // already drained
            factory_.iax->eventQueue()->post(ringing(20));  // being drained
        }
    };
    factory_.iax->eventQueue()->post(ringing(2));
    engine_.pollEvents();
    EXPECT_EQ(handler_.rung, (std::vector<int32_t>{2, 20}));
    engine_.pollEvents();
    EXPECT_EQ(handler_.rung, (std::vector<int32_t>{2, 20, 10}));
}

TEST_F(EngineStateTest, NestedPollDeliversEveryEventOnce) {
    ASSERT_EQ(start(), Result::Ok);
    int depth = 0;
    handler_.reaction = [&](int32_t) {
        if (depth++ < 4) {
            engine_.pollEvents();
        }
    };
    for (int32_t id = 0; id < 8; ++id) {
        (id % 2 == 0 ? factory_.sip->eventQueue() : factory_.iax->eventQueue())->post(ringing(id));
    }
    engine_.pollEvents();
    std::vector<int32_t> sorted = handler_.rung;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(EngineStateTest, StoppingInsideACallbackEndsDeliveryCleanly) {
    ASSERT_EQ(start(), Result::Ok);
    handler_.reaction = [&](int32_t id) {
        if (id == 1) {
            EXPECT_EQ(engine_.destroy(), Result::Ok);
        }
    };
    auto sipQueue = factory_.sip->eventQueue();
    sipQueue->post(ringing(1));
    sipQueue->post(ringing(2));
    factory_.iax->eventQueue()->post(ringing(3));
    sipQueue.reset();
    engine_.pollEvents();
    EXPECT_EQ(handler_.rung, std::vector<int32_t>{1}) << "nothing of a stopped engine arrives";
    EXPECT_FALSE(engine_.initialised());
}

}  // namespace
