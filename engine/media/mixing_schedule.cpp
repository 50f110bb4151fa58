#include "media/mixing_schedule.h"

#include <algorithm>

namespace CrvMedia {

int32_t MixingSchedule::Advance(Clock::time_point now) {
    const auto late = std::max(now - deadline_, Clock::duration::zero());
    const auto missed = late / step_;
    deadline_ += (missed + 1) * step_;
    return static_cast<int32_t>(std::min<decltype(missed)>(missed, kMaxDrainedSteps));
}

}  // namespace CrvMedia
