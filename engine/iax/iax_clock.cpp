#include "iax_clock.h"

#include <chrono>

namespace Iax {

std::uint64_t SteadyClock::NowUs() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

}  // namespace Iax
