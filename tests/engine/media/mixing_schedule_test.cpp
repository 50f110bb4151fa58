// The conference's step clock: a fixed grid, with late wake-ups caught up by
// draining whole missed steps.

#include "media/mixing_schedule.h"

#include <gtest/gtest.h>

namespace {

using CrvMedia::MixingSchedule;
using std::chrono::milliseconds;

TEST(MixingSchedule, StepsStayOnTheGridAndMissedStepsAreDrained) {
    const MixingSchedule::Clock::time_point start{};
    const struct {
        const char* name;
        int wokeAtMs;  // after start
        int drained;
        int nextMs;
    } cases[] = {
        {"on time", 10, 0, 20},
        {"a little late stays on the grid", 13, 0, 20},
        {"just short of a whole step", 19, 0, 20},
        {"one whole step missed", 20, 1, 30},
        {"two and a half steps late", 35, 2, 40},
        {"a long stall drains a bounded number", 10'010, MixingSchedule::kMaxDrainedSteps, 10'020},
    };
    for (const auto& c : cases) {
        MixingSchedule schedule(start, milliseconds(10));
        ASSERT_EQ(schedule.Deadline(), start + milliseconds(10));
        EXPECT_EQ(schedule.Advance(start + milliseconds(c.wokeAtMs)), c.drained) << c.name;
        EXPECT_EQ(schedule.Deadline(), start + milliseconds(c.nextMs)) << c.name;
    }
}

TEST(MixingSchedule, ManyStepsTakeExactlyTheirTimeWhateverEachTook) {
    const MixingSchedule::Clock::time_point start{};
    MixingSchedule schedule(start, milliseconds(10));
    // Every wake-up overshoots by 3 ms: the grid does not move.
    for (int step = 0; step < 1000; ++step) {
        EXPECT_EQ(schedule.Advance(schedule.Deadline() + milliseconds(3)), 0);
    }
    EXPECT_EQ(schedule.Deadline(), start + milliseconds(10'010));
}

}  // namespace
