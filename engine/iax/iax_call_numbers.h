#pragma once

#include <cstdint>
#include <functional>

namespace Iax {

// Hands out call numbers 1..32767 in turn, wrapping back to 1, so that a
// number always fits its 15 bits. A number still held by a live session is
// passed over.
class CallNumbers {
  public:
    // 0 when every number is in use.
    std::uint16_t Next(const std::function<bool(std::uint16_t)>& inUse);

  private:
    std::uint16_t last_ = 0;
};

}  // namespace Iax
