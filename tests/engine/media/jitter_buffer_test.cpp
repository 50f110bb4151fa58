#include "media/jitter_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace CrvMedia {
namespace {

// Payload pointers are the addresses of these, so a frame's number is its index.
std::array<int, 64> payloads = [] {
    std::array<int, 64> numbers{};
    for (int i = 0; i < 64; ++i) numbers[i] = i;
    return numbers;
}();

void* Payload(int number) {
    return &payloads[number];
}
int Number(void* payload) {
    return *static_cast<int*>(payload);
}

// One step of a timeline: a put of frame `frame` (duration, timestamp, arrival),
// a get (now, frame time), a pop, or a check of Next() / GetDelay().
struct Step {
    enum Op { kPut, kGet, kPop, kNext, kDelay } op;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    int expected = 0;  // result, or the value for kNext / kDelay
    int frame = -1;    // frame put, or frame expected back (-1: none)
};

Step Put(int frame, int32_t timestamp, int32_t arrival, int expected, int32_t duration = 20) {
    return {Step::kPut, duration, timestamp, arrival, expected, frame};
}
Step Get(int32_t now, int expected, int frame = -1, int32_t frameTime = 20) {
    return {Step::kGet, now, frameTime, 0, expected, frame};
}
Step Pop(int expected, int frame = -1) {
    return {Step::kPop, 0, 0, 0, expected, frame};
}
Step NextIs(int32_t next) {
    return {Step::kNext, 0, 0, 0, next};
}
Step DelayIs(int32_t delay) {
    return {Step::kDelay, 0, 0, 0, delay};
}

struct Timeline {
    const char* name;
    std::vector<Step> steps;
};

void PlayTimeline(const Timeline& timeline) {
    JitterBuffer buffer;
    for (size_t i = 0; i < timeline.steps.size(); ++i) {
        const Step& step = timeline.steps[i];
        SCOPED_TRACE(testing::Message() << timeline.name << ", step " << i);
        void* out = nullptr;
        switch (step.op) {
            case Step::kPut:
                ASSERT_EQ(buffer.Put(Payload(step.frame), step.a, step.b, step.c), step.expected);
                break;
            case Step::kGet:
                ASSERT_EQ(buffer.Get(&out, step.a, step.b), step.expected);
                if (step.frame >= 0) {
                    ASSERT_EQ(Number(out), step.frame);
                }
                break;
            case Step::kPop:
                ASSERT_EQ(buffer.Pop(&out), step.expected);
                if (step.frame >= 0) {
                    ASSERT_EQ(Number(out), step.frame);
                }
                break;
            case Step::kNext:
                ASSERT_EQ(buffer.Next(), step.expected);
                break;
            case Step::kDelay:
                ASSERT_EQ(buffer.GetDelay(), step.expected);
                break;
        }
    }
}

class JitterBufferTimelineTest : public testing::TestWithParam<Timeline> {};

TEST_P(JitterBufferTimelineTest, AnswersAsScheduled) {
    PlayTimeline(GetParam());
}

// All with the media paths' settings: delay 60 (60..120), resync at 500.
INSTANTIATE_TEST_SUITE_P(
    Timelines, JitterBufferTimelineTest,
    testing::Values(
        Timeline{"GetBeforeAnyPut", {Get(0, 3), Get(100000, 3), Pop(3)}},
        Timeline{"FirstFramePlaysAfterTheDelay",
                 {Put(0, 0, 1000, 0), NextIs(1060), Get(1059, 3), Get(1060, 0, 0), NextIs(1080)}},
        Timeline{"LaterFramesFollowInTimestampOrder",
                 {Put(0, 0, 1000, 0), Put(2, 40, 1010, 0), Put(1, 20, 1015, 0), Get(1060, 0, 0),
                  Get(1080, 0, 1), Get(1100, 0, 2), Get(1120, 2), Pop(3)}},
        Timeline{"DuplicateAndOverlapAreDropped",
                 {Put(0, 0, 1000, 0), Put(1, 20, 1020, 0), Put(2, 20, 1021, 1), Put(3, 10, 1022, 1),
                  Put(4, 30, 1023, 1), Get(1060, 0, 0), Get(1080, 0, 1)}},
        Timeline{"FrameArrivingAfterItsSlotIsDropped",
                 {Put(0, 0, 1000, 0), Put(1, 20, 1001, 0), Get(1060, 0, 0), Get(1080, 0, 1),
                  Put(2, 60, 1082, 0), Get(1100, 2), NextIs(1120), Put(3, 40, 1101, 1),
                  Get(1120, 0, 2)}},
        Timeline{"ForwardJumpResynchronisesAfterTheTail",
                 {Put(0, 0, 1000, 0), Put(1, 620, 1005, 0), Get(1060, 0, 0), NextIs(1080),
                  Get(1080, 0, 1), Put(2, 640, 1030, 0), Get(1100, 0, 2)}},
        Timeline{"BackwardJumpResynchronisesToo",
                 {Put(0, 5000, 1000, 0), Put(1, 0, 1010, 0), Get(1060, 0, 0), Get(1080, 0, 1)}},
        Timeline{
            "SmallJumpIsNotAResync",
            {Put(0, 0, 1000, 0), Put(1, 100, 1001, 0), Put(2, 570, 1002, 1), Put(3, 559, 1003, 0)}},
        Timeline{"LateFrameIsHandedBackUnplayed",
                 {Put(0, 0, 1000, 0), Put(1, 20, 1000, 0), Get(1081, 1, 0), NextIs(1080),
                  Get(1081, 0, 1)}},
        // The receiver stalled for four seconds: the next frame would be late on
        // arrival, so the timeline starts afresh instead of every frame coming late.
        Timeline{"EmptyBufferReanchorsOnTheNextFrame",
                 {Put(0, 0, 1000, 0), Get(1060, 0, 0), Put(1, 20, 5000, 0), NextIs(5060),
                  Get(5060, 0, 1)}},
        Timeline{"RunningDryGrowsTheDelayUpToTheMaximum",
                 {Put(0, 0, 1000, 0), Get(1060, 0, 0), DelayIs(60),  Get(1080, 2), Get(1100, 2),
                  Get(1120, 2),       DelayIs(60),     Get(1140, 2), DelayIs(80),  NextIs(1160),
                  Get(1160, 2),       Get(1180, 2),    Get(1200, 2), DelayIs(80),  Get(1220, 2),
                  DelayIs(100),       Get(1240, 2),    Get(1260, 2), Get(1280, 2), Get(1300, 2),
                  DelayIs(120),       Get(1320, 2),    Get(1340, 2), Get(1360, 2), Get(1380, 2),
                  DelayIs(120)}},
        // Played out of order it would be a glitch and shift the whole timeline.
        Timeline{"StragglerBehindWhatWasPlayedIsDroppedEvenWhenEmpty",
                 {Put(1, 20, 1000, 0), Get(1060, 0, 1), Put(0, 0, 1061, 1), Put(2, 40, 1062, 0),
                  Get(1080, 0, 2)}},
        Timeline{"PopDrainsInPlayOrder",
                 {Put(0, 0, 1000, 0), Put(1, 40, 1000, 0), Put(2, 20, 1000, 0), Pop(0, 0),
                  Pop(0, 2), Pop(0, 1), Pop(3)}},
        Timeline{"BadArgumentsAreRefused",
                 {Put(0, 0, 1000, 1, 0), Put(1, 0, 1000, 1, -20), Get(2000, 3),
                  Get(2000, -1, -1, 0), Put(2, 0, 1000, 0), Pop(0, 2)}}),
    [](const testing::TestParamInfo<Timeline>& param) { return param.param.name; });

TEST(JitterBufferSettingsTest, OutOfRangeSettingsAreClamped) {
    struct Case {
        JitterBuffer::Settings settings;
        int32_t minimum, maximum, delay, resync;
    };
    const Case cases[] = {
        {{40, 120, 60, 500}, 60, 120, 60, 500},   {{0, 0, 0, 0}, 60, 500, 200, 1000},
        {{100, 50, 70, -5}, 100, 500, 200, 1000}, {{60, 100, 300, 10}, 60, 100, 100, 10},
        {{700, 10, 0, 1}, 700, 700, 700, 1},      {{80, 300, 250, 800}, 80, 300, 250, 800},
    };
    for (const Case& c : cases) {
        JitterBuffer buffer(c.settings);
        EXPECT_EQ(buffer.MinimumDelay(), c.minimum);
        EXPECT_EQ(buffer.MaximumDelay(), c.maximum);
        EXPECT_EQ(buffer.GetDelay(), c.delay);
        EXPECT_EQ(buffer.ResyncThreshold(), c.resync);
    }
}

// A sender without jitter whose frames sit in a buffer deeper than they need:
// the delay comes down one frame at a time, no lower than the minimum, and no
// frame is lost on the way.
TEST(JitterBufferAdaptationTest, SteadyEarlyStreamShrinksTheDelay) {
    JitterBuffer buffer({60, 200, 160, 500});
    int played = 0;
    int32_t now = 1000;
    int frame = 0;
    for (int tick = 0; tick < 600; ++tick, now += 20) {
        ASSERT_EQ(buffer.Put(Payload(frame % 64), 20, frame * 20, now), 0) << frame;
        ++frame;
        void* out = nullptr;
        while (now >= buffer.Next()) {
            const int result = buffer.Get(&out, now, 20);
            if (result == 0) ++played;
            ASSERT_NE(result, 1) << "no frame of a steady stream comes late";
            if (result != 0) break;
        }
    }
    EXPECT_LT(buffer.GetDelay(), 160);
    EXPECT_GE(buffer.GetDelay(), 60);
    EXPECT_GT(played, 550);
}

// Random reorder, duplicates, loss and timeline jumps: every frame the buffer
// accepted comes back exactly once (through Get or the final Pop), nothing it
// refused ever does, frames come out in the sender's order, and the delay stays
// within its bounds.
TEST(JitterBufferPropertyTest, NoFrameIsLeakedOrReordered) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        auto chance = [&random](int percent) {
            return std::uniform_int_distribution<int>(0, 99)(random) < percent;
        };
        struct Sent {
            int epoch;
            int32_t timestamp;
        };
        std::vector<Sent> sent;
        // Arrivals: the sender's frames in short runs per epoch, shuffled locally.
        struct Arrival {
            size_t index;
            int32_t arrival;
        };
        std::vector<Arrival> arrivals;
        int32_t clock = 1000;
        int32_t timestamp = std::uniform_int_distribution<int32_t>(-100000, 100000)(random);
        for (int epoch = 0; epoch < 8; ++epoch) {
            std::vector<Arrival> run;
            const int frames = std::uniform_int_distribution<int>(5, 60)(random);
            for (int f = 0; f < frames; ++f) {
                clock += 20;
                timestamp += 20;
                if (chance(10)) continue;  // lost
                const int32_t jitter = std::uniform_int_distribution<int32_t>(0, 80)(random);
                sent.push_back({epoch, timestamp});
                run.push_back({sent.size() - 1, clock + jitter});
                if (chance(5)) run.push_back({sent.size() - 1, clock + jitter + 3});  // duplicate
            }
            std::stable_sort(run.begin(), run.end(), [](const Arrival& x, const Arrival& y) {
                return x.arrival < y.arrival;
            });
            arrivals.insert(arrivals.end(), run.begin(), run.end());
            clock += std::uniform_int_distribution<int32_t>(0, 300)(random);
            timestamp +=
                chance(50) ? std::uniform_int_distribution<int32_t>(-50000, 50000)(random) : 0;
        }

        JitterBuffer buffer;
        std::map<void*, size_t> inside;
        std::set<size_t> accepted;
        std::vector<size_t> delivered;
        std::vector<std::unique_ptr<int>> storage;
        int32_t now = arrivals.front().arrival;
        auto drain = [&](int32_t until) {
            for (; now <= until; ++now) {
                while (now >= buffer.Next()) {
                    void* out = nullptr;
                    const int result = buffer.Get(&out, now, 20);
                    ASSERT_GE(result, 0);
                    if (result == 0 || result == 1) {
                        ASSERT_EQ(inside.count(out), 1u)
                            << "a frame came back twice or was never kept";
                        delivered.push_back(inside[out]);
                        inside.erase(out);
                    }
                    if (result == 3) break;
                    ASSERT_GE(buffer.GetDelay(), 60);
                    ASSERT_LE(buffer.GetDelay(), 120);
                }
            }
        };
        for (const Arrival& arrival : arrivals) {
            drain(arrival.arrival);
            if (testing::Test::HasFatalFailure()) return;
            storage.push_back(std::make_unique<int>(0));
            void* payload = storage.back().get();
            const int result =
                buffer.Put(payload, 20, sent[arrival.index].timestamp, arrival.arrival);
            ASSERT_TRUE(result == 0 || result == 1);
            if (result == 0) {
                ASSERT_TRUE(accepted.insert(arrival.index).second) << "a duplicate was accepted";
                inside[payload] = arrival.index;
            }
        }
        drain(now + 200);
        void* out = nullptr;
        while (buffer.Pop(&out) == 0) {
            ASSERT_EQ(inside.count(out), 1u);
            delivered.push_back(inside[out]);
            inside.erase(out);
        }
        EXPECT_TRUE(inside.empty()) << inside.size() << " frames leaked";
        EXPECT_EQ(delivered.size(), accepted.size());
        for (size_t i = 1; i < delivered.size(); ++i) {
            const Sent& before = sent[delivered[i - 1]];
            const Sent& after = sent[delivered[i]];
            ASSERT_TRUE(before.epoch < after.epoch ||
                        (before.epoch == after.epoch && before.timestamp < after.timestamp))
                << "frame " << delivered[i] << " (epoch " << after.epoch << ", ts "
                << after.timestamp << ") came out after " << delivered[i - 1] << " (epoch "
                << before.epoch << ", ts " << before.timestamp << ")";
        }
    }
}

}  // namespace
}  // namespace CrvMedia
