#pragma once

#include <cstdint>

namespace CrvMedia {

// The engine's millisecond clock for media scheduling: monotonic, counted from
// the first call in the process, so it fits 32 bits for 24 days of uptime and
// never jumps with the wall clock. Any thread.
int32_t MediaClockMs();

}  // namespace CrvMedia
