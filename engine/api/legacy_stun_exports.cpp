// The older single-server STUN interface. Servers are now objects of their
// own (AddStunServer and the calls after it); these names stay exported for
// callers bound to them and do nothing.

#include "ringova_engine.h"

extern "C" {

int32_t SetSTUNServer(const char*) noexcept {
    return RINGOVA_NOT_AVAILABLE;
}

int32_t StartUsingSTUN(void) noexcept {
    return RINGOVA_NOT_AVAILABLE;
}

int32_t StopUsingSTUN(void) noexcept {
    return RINGOVA_NOT_AVAILABLE;
}

void SetSTUNPort(int32_t) noexcept {}

void SetDefaultSTUNPeriod(int32_t) noexcept {}

}  // extern "C"
