#include "media/media_clock.h"

#include <chrono>

namespace CrvMedia {

int32_t MediaClockMs() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point origin = Clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin);
    return static_cast<int32_t>(elapsed.count());
}

}  // namespace CrvMedia
