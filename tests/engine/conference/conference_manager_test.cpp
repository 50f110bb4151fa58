// Conferences over synthetic calls: the answers of every operation, the room
// for sixteen participants, hold interplay, muting, the mix on the running
// thread, calls that end while joined and conferences destroyed with calls.

#include "conference_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conference_fixture.h"
#include "media/device_source_tables.h"

namespace {

// The table below states each answer as the exports number it.
int Number(Result result) {
    return static_cast<int>(result);
}
int Number(std::optional<bool> in) {
    return in ? *in : Number(Result::NotAvailable);
}
int Number(std::optional<std::int32_t> count) {
    return count.value_or(Number(Result::NotAvailable));
}

using namespace ConferenceTest;
using CrvMedia::DeviceSourceTables;

class ConferenceManagerTest : public ::testing::Test {
  protected:
    ConferenceEvents events_;
    VoiceManager calls_{events_};
    NotingAudio audio_;
    std::shared_ptr<ApplEventQueue> levels_ = std::make_shared<ApplEventQueue>(events_);
    std::unique_ptr<ConferenceManager> manager_ =
        std::make_unique<ConferenceManager>(&calls_, nullptr, &audio_, levels_);

    void Poll() {
        calls_.eventQueue()->dispatch();
        levels_->dispatch();
    }

    // A conference that connected calls saying these values have joined,
    // started when asked; the calls' ids in `calls`.
    int32_t ConferenceOf(std::initializer_list<int16_t> values, std::vector<int32_t>& calls,
                         bool started = true) {
        const int32_t conference = manager_->create();
        for (const int16_t value : values) {
            calls.push_back(calls_.Connect(value));
            EXPECT_EQ(manager_->join(conference, calls.back()), Result::Ok);
        }
        if (started) {
            EXPECT_EQ(manager_->start(conference), Result::Ok);
        }
        return conference;
    }
};

TEST_F(ConferenceManagerTest, EveryOperationAnswersAsDocumented) {
    const int32_t conference = manager_->create();
    ASSERT_GE(conference, 0);
    const int32_t call = calls_.Connect(1000);
    const int32_t unknown = conference + 1000;
    const struct {
        const char* name;
        std::function<int()> operation;
        int answer;
    } cases[] = {
        {"start an unknown conference", [&] { return Number(manager_->start(unknown)); }, -2},
        {"join an unknown conference", [&] { return Number(manager_->join(unknown, call)); }, -2},
        {"is a call in an unknown conference",
         [&] { return Number(manager_->isCallIn(unknown, call)); }, -2},
        {"count an unknown conference", [&] { return Number(manager_->numberOfCalls(unknown)); },
         -2},
        {"join an unknown call", [&] { return Number(manager_->join(conference, unknown)); }, -2},
        {"leave while not joined", [&] { return Number(manager_->leave(conference, call)); }, -2},
        {"mute a non-participant",
         [&] { return Number(manager_->setMuted(conference, call, true)); }, -2},
        {"stop before start", [&] { return Number(manager_->stop(conference)); }, -2},
        {"unhold before hold", [&] { return Number(manager_->unhold(conference)); }, -2},
        {"not in it yet", [&] { return Number(manager_->isCallIn(conference, call)); }, 0},
        {"join", [&] { return Number(manager_->join(conference, call)); }, 0},
        {"join twice", [&] { return Number(manager_->join(conference, call)); }, -2},
        {"in it", [&] { return Number(manager_->isCallIn(conference, call)); }, 1},
        {"one call", [&] { return Number(manager_->numberOfCalls(conference)); }, 1},
        {"mute", [&] { return Number(manager_->setMuted(conference, call, true)); }, 0},
        {"unmute", [&] { return Number(manager_->setMuted(conference, call, false)); }, 0},
        {"a device", [&] { return Number(manager_->changeDevice(conference, true, 2)); }, 0},
        {"the first device", [&] { return Number(manager_->changeDevice(conference, false, 0)); },
         0},
        {"a device past the list",
         [&] { return Number(manager_->changeDevice(conference, true, 3)); }, -2},
        {"no such device", [&] { return Number(manager_->changeDevice(conference, false, 255)); },
         -2},
        {"a negative device", [&] { return Number(manager_->changeDevice(conference, false, -1)); },
         -2},
        {"a device of an unknown conference",
         [&] { return Number(manager_->changeDevice(unknown, true, 1)); }, -2},
        {"start", [&] { return Number(manager_->start(conference)); }, 0},
        {"start twice", [&] { return Number(manager_->start(conference)); }, -2},
        {"hold", [&] { return Number(manager_->hold(conference)); }, 0},
        {"hold twice", [&] { return Number(manager_->hold(conference)); }, -2},
        {"stop while held", [&] { return Number(manager_->stop(conference)); }, -2},
        {"unhold", [&] { return Number(manager_->unhold(conference)); }, 0},
        {"stop", [&] { return Number(manager_->stop(conference)); }, 0},
        {"leave", [&] { return Number(manager_->leave(conference, call)); }, 0},
        {"none left", [&] { return Number(manager_->numberOfCalls(conference)); }, 0},
        {"destroy", [&] { return Number(manager_->destroy(conference)); }, 0},
        {"destroy twice", [&] { return Number(manager_->destroy(conference)); }, -2},
    };
    for (const auto& c : cases) EXPECT_EQ(c.operation(), c.answer) << c.name;
}

TEST_F(ConferenceManagerTest, SixteenParticipantsFillTheRoom) {
    const int32_t conference = manager_->create();
    ASSERT_EQ(manager_->start(conference), Result::Ok) << "the local user takes one place";
    std::vector<int32_t> joined;
    for (int i = 0; i < 15; ++i) {
        joined.push_back(calls_.Connect(100));
        ASSERT_EQ(manager_->join(conference, joined.back()), Result::Ok) << i;
    }
    const int32_t extra = calls_.Connect(100);
    EXPECT_EQ(manager_->join(conference, extra), Result::NotAvailable) << "a 17th participant";
    EXPECT_FALSE(calls_.Of(extra).inConference());
    EXPECT_FALSE(calls_.Of(extra).stream.conferenced) << "its audio stays on the device";

    ASSERT_EQ(manager_->leave(conference, joined[3]), Result::Ok);
    ASSERT_EQ(calls_.callHangup(joined[7]), Result::Ok);
    EXPECT_EQ(manager_->numberOfCalls(conference), 13);
    EXPECT_EQ(manager_->join(conference, extra), Result::Ok);
    EXPECT_EQ(manager_->join(conference, joined[3]), Result::Ok) << "back in";
    EXPECT_EQ(manager_->join(conference, calls_.Connect(100)), Result::NotAvailable);
    EXPECT_EQ(manager_->numberOfCalls(conference), 15);
}

TEST_F(ConferenceManagerTest, JoiningMatchesTheCallsHoldToTheConferences) {
    const struct {
        const char* name;
        bool callHeld;
        bool conferenceHeld;
        std::vector<std::string> asked;  // of the call's manager, besides the setup
        CallState after;
    } cases[] = {
        {"held call, running conference: taken off hold",
         true,
         false,
         {"unhold"},
         CallState::Connected},
        {"connected call, held conference: put on hold", false, true, {"hold"}, CallState::OnHold},
        {"connected call, running conference: untouched", false, false, {}, CallState::Connected},
        {"held call, held conference: stays held", true, true, {}, CallState::OnHold},
    };
    for (const auto& c : cases) {
        ConferenceManager manager(&calls_, nullptr, &audio_, levels_);
        const int32_t conference = manager.create();
        const int32_t call = calls_.Connect(100);
        if (c.callHeld) {
            ASSERT_EQ(calls_.callHold(call), Result::Ok);
        }
        if (c.conferenceHeld) {
            ASSERT_EQ(manager.hold(conference), Result::Ok);
        }
        const size_t before = calls_.holds().size();
        ASSERT_EQ(manager.join(conference, call), Result::Ok) << c.name;
        std::vector<std::string> asked;
        for (size_t i = before; i < calls_.holds().size(); ++i) {
            asked.push_back(calls_.holds()[i].substr(0, calls_.holds()[i].find(' ')));
        }
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(calls_.Of(call).state(), c.after) << c.name;
        EXPECT_TRUE(calls_.Of(call).stream.send && calls_.Of(call).stream.receive)
            << c.name << ": the conference moves a member's audio, held or not";
        calls_.callHangup(call);
    }
}

TEST_F(ConferenceManagerTest, HoldingTheConferenceHoldsEveryCallAndStopsTheMix) {
    std::vector<int32_t> calls;
    const int32_t conference = ConferenceOf({1000, 2000}, calls);
    const int32_t a = calls[0];
    const int32_t b = calls[1];
    ASSERT_TRUE(Eventually([&] { return calls_.Of(a).voice.Heard() == 2000; }));

    ASSERT_EQ(manager_->hold(conference), Result::Ok);
    EXPECT_EQ(calls_.Of(a).state(), CallState::OnHold);
    EXPECT_EQ(calls_.Of(b).state(), CallState::OnHold);
    const int frames = calls_.Of(a).voice.Frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls_.Of(a).voice.Frames(), frames) << "no mixing while held";

    ASSERT_EQ(manager_->unhold(conference), Result::Ok);
    EXPECT_EQ(calls_.Of(a).state(), CallState::Connected);
    EXPECT_EQ(calls_.Of(b).state(), CallState::Connected);
    EXPECT_TRUE(Eventually([&] { return calls_.Of(a).voice.Frames() > frames; }));
}

TEST_F(ConferenceManagerTest, TheThreadMixesEveryoneAndMutingWorksBothWays) {
    std::vector<int32_t> calls;
    const int32_t conference = ConferenceOf({1000, 3000, 0}, calls);
    const int32_t a = calls[0];
    const int32_t b = calls[1];
    const int32_t c = calls[2];
    const auto hears = [&](int32_t call, int value) {
        return Eventually([&] { return calls_.Of(call).voice.Heard() == value; });
    };
    // The local user is silent (nothing feeds the device here).
    EXPECT_TRUE(hears(a, 3000));
    EXPECT_TRUE(hears(b, 1000));
    EXPECT_TRUE(hears(c, 2500));

    ASSERT_EQ(manager_->setMuted(conference, b, true), Result::Ok);
    EXPECT_TRUE(hears(a, 0)) << "b is no longer heard";
    EXPECT_TRUE(hears(c, 1000));
    const int frames = calls_.Of(b).voice.Frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls_.Of(b).voice.Frames(), frames) << "b no longer hears";
    ASSERT_EQ(manager_->setMuted(conference, b, false), Result::Ok);
    EXPECT_TRUE(hears(a, 3000));
    EXPECT_TRUE(Eventually([&] { return calls_.Of(b).voice.Frames() > frames; }));
}

TEST_F(ConferenceManagerTest, TheLocalUserIsOnTheDeviceWhileRunning) {
    const int32_t conference = manager_->create();
    ASSERT_EQ(manager_->start(conference), Result::Ok);
    ASSERT_EQ(audio_.tables[DeviceSourceTables::kSpeaker].size(), 1U);
    EXPECT_EQ(audio_.tables[DeviceSourceTables::kMicrophone],
              audio_.tables[DeviceSourceTables::kSpeaker]);
    EXPECT_TRUE(Eventually([&] {
        Poll();
        return !events_.levels.empty();
    })) << "levels are reported while running";
    EXPECT_EQ(events_.levels.front().id, conference);
    ASSERT_EQ(manager_->stop(conference), Result::Ok);
    EXPECT_TRUE(audio_.tables[DeviceSourceTables::kSpeaker].empty());
    EXPECT_TRUE(audio_.tables[DeviceSourceTables::kMicrophone].empty());
    Poll();
    EXPECT_EQ(events_.levels.back().input, -99.0) << "the end of the mix is reported";
    EXPECT_EQ(events_.levels.back().output, -99.0);
}

TEST_F(ConferenceManagerTest, TheLocalUserTakesItsDevicesAndGivesThemBack) {
    const struct {
        const char* name;
        std::function<void(ConferenceManager&, int32_t)> run;
        std::vector<std::string> moves;
        int32_t inputAfter;
        int32_t outputAfter;
    } cases[] = {
        {"chosen before the start: taken on start, given back on stop",
         [](ConferenceManager& m, int32_t c) {
             m.changeDevice(c, true, 2);
             m.changeDevice(c, false, 1);
             m.start(c);
             m.stop(c);
         },
         {"input 2", "output 1", "input 0", "output 0"},
         0,
         0},
        {"chosen while running: taken at once, given back on destroy",
         [](ConferenceManager& m, int32_t c) {
             m.start(c);
             m.changeDevice(c, false, 1);
             m.changeDevice(c, false, 2);
             m.destroy(c);
         },
         {"output 1", "output 2", "output 0"},
         0,
         0},
        {"the device in use already: nothing moves",
         [](ConferenceManager& m, int32_t c) {
             m.changeDevice(c, true, 0);
             m.start(c);
             m.stop(c);
         },
         {},
         0,
         0},
        {"moved by someone else meanwhile: that device stays",
         [this](ConferenceManager& m, int32_t c) {
             m.start(c);
             m.changeDevice(c, true, 2);
             audio_.SetInputDevice(1);
             m.stop(c);
         },
         {"input 2", "input 1"},
         1,
         0},
        {"a bad choice while running: nothing moves",
         [](ConferenceManager& m, int32_t c) {
             m.start(c);
             m.changeDevice(c, true, 3);
         },
         {},
         0,
         0},
        {"a stopped conference keeps its choice for the next start",
         [](ConferenceManager& m, int32_t c) {
             m.start(c);
             m.stop(c);
             m.changeDevice(c, false, 2);
             m.start(c);
         },
         {"output 2"},
         0,
         2},
    };
    for (const auto& c : cases) {
        audio_.input = 0;
        audio_.output = 0;
        audio_.moves.clear();
        ConferenceManager manager(&calls_, nullptr, &audio_, levels_);
        c.run(manager, manager.create());
        EXPECT_EQ(audio_.moves, c.moves) << c.name;
        EXPECT_EQ(audio_.input, c.inputAfter) << c.name;
        EXPECT_EQ(audio_.output, c.outputAfter) << c.name;
    }
}

TEST_F(ConferenceManagerTest, TheMixGoesOnWhileADeviceOpens) {
    std::vector<int32_t> calls;
    const int32_t conference = ConferenceOf({1000, 3000}, calls);
    VoiceCall& a = calls_.Of(calls[0]);
    ASSERT_TRUE(Eventually([&] { return a.voice.Heard() == 3000; }));
    bool mixed = false;
    audio_.opening = [&] {
        // The device takes its time; the conference must not wait for it.
        const int frames = a.voice.Frames();
        mixed = Eventually([&] { return a.voice.Frames() >= frames + 5; });
    };
    EXPECT_EQ(manager_->changeDevice(conference, true, 1), Result::Ok);
    audio_.opening = nullptr;
    EXPECT_TRUE(mixed);
    EXPECT_EQ(audio_.moves, (std::vector<std::string>{"input 1"}));
}

TEST_F(ConferenceManagerTest, ACallThatEndsLeavesAndTheOthersGoOn) {
    std::vector<int32_t> calls;
    const int32_t conference = ConferenceOf({1000, 3000, 500}, calls);
    const int32_t a = calls[0];
    const int32_t b = calls[1];
    const int32_t c = calls[2];
    ASSERT_TRUE(Eventually([&] { return calls_.Of(c).voice.Heard() == 2500; }));

    ASSERT_EQ(calls_.callHangup(b), Result::Ok);
    Poll();
    EXPECT_EQ(events_.left, (std::vector<std::pair<int32_t, int32_t>>{{conference, b}}));
    EXPECT_EQ(manager_->numberOfCalls(conference), 2);
    EXPECT_EQ(manager_->isCallIn(conference, b), 0);
    EXPECT_TRUE(Eventually([&] { return calls_.Of(c).voice.Heard() == 1000; }));
    EXPECT_TRUE(Eventually([&] { return calls_.Of(a).voice.Heard() == 500; }));
}

TEST_F(ConferenceManagerTest, AStreamReplacedWhileMixingKeepsTheCallInTheMix) {
    std::vector<int32_t> calls;
    ConferenceOf({1000, 3000}, calls);
    const int32_t a = calls[0];
    ASSERT_TRUE(Eventually([&] { return calls_.Of(a).voice.Heard() == 3000; }));
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(calls_.withCall(a,
                                  [](Call& call) {
                                      static_cast<VoiceCall&>(call).Reopen();
                                      return Result::Ok;
                                  }),
                  Result::Ok);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_EQ(calls_.Of(a).Opened(), 21);
    EXPECT_TRUE(calls_.Of(a).stream.conferenced);
    calls_.Of(calls[1]).voice.Say(2000);
    EXPECT_TRUE(Eventually([&] { return calls_.Of(a).voice.Heard() == 2000; }));
    EXPECT_TRUE(Eventually([&] { return calls_.Of(calls[1]).voice.Heard() == 1000; }));
}

TEST_F(ConferenceManagerTest, DestroyingReturnsTheCallsToTheDevice) {
    std::vector<int32_t> calls;
    const int32_t conference = ConferenceOf({1000, 3000}, calls);
    const int32_t a = calls[0];
    const int32_t b = calls[1];
    ASSERT_EQ(calls_.callHold(b), Result::Ok);

    ASSERT_EQ(manager_->destroy(conference), Result::Ok);
    Poll();
    EXPECT_EQ(events_.left.size(), 2U);
    for (const int32_t call : {a, b}) {
        EXPECT_FALSE(calls_.Of(call).inConference());
        EXPECT_FALSE(calls_.Of(call).stream.conferenced);
    }
    EXPECT_TRUE(calls_.Of(a).stream.send && calls_.Of(a).stream.receive) << "talking again";
    EXPECT_FALSE(calls_.Of(b).stream.send || calls_.Of(b).stream.receive) << "still on hold";
    EXPECT_TRUE(audio_.tables[DeviceSourceTables::kSpeaker].empty()) << "the local user left";
}

TEST_F(ConferenceManagerTest, ShutDownReturnsTheCallsOfEveryConference) {
    std::vector<int32_t> calls;
    ConferenceOf({1000}, calls);
    ConferenceOf({3000}, calls, false);
    manager_.reset();
    EXPECT_FALSE(calls_.Of(calls[0]).inConference());
    EXPECT_FALSE(calls_.Of(calls[1]).inConference());
    EXPECT_TRUE(audio_.tables[DeviceSourceTables::kSpeaker].empty());
}

}  // namespace
