#pragma once

#include <cstdint>

#include "iax_clock.h"

namespace IaxTest {

// A clock that moves only when the test says so.
class ManualClock final : public Iax::Clock {
  public:
    std::uint64_t NowUs() override { return nowUs_; }
    void AdvanceMs(std::uint64_t ms) { nowUs_ += ms * 1000; }

  private:
    std::uint64_t nowUs_ = 1'000'000'000;
};

}  // namespace IaxTest
