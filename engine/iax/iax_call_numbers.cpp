#include "iax_call_numbers.h"

#include "iax_protocol.h"

namespace Iax {

std::uint16_t CallNumbers::Next(const std::function<bool(std::uint16_t)>& inUse) {
    for (unsigned tries = 0; tries < kMaxCallNumber; ++tries) {
        last_ = last_ >= kMaxCallNumber ? 1 : static_cast<std::uint16_t>(last_ + 1);
        if (!inUse(last_)) return last_;
    }
    return 0;
}

}  // namespace Iax
