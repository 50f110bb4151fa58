#pragma once

#include <cstdint>

namespace Iax {

// The layer's time source in microseconds; monotonic. Tests hand the layer a
// clock they advance themselves.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::uint64_t NowUs() = 0;
};

class SteadyClock final : public Clock {
  public:
    std::uint64_t NowUs() override;
};

}  // namespace Iax
